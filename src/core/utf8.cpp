/*
 * Checks and repairs UTF-8 with one decoder, sequence_length. It accepts a sequence only when its
 * lead byte is valid, the sequence fits in the text and each later byte lies in its allowed range.
 * is_valid_utf8 fails at the first rejected sequence. to_valid_utf8 copies accepted sequences and
 * writes U+FFFD for the others.
 */
#include "core/utf8.h"

#include <cstdint>

namespace tolvar::core {

namespace {

// Length of the well-formed sequence starting at `i`, or 0 when ill-formed.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The allowed range of the second byte, narrowed below for some leads. Third and fourth bytes
  // need 80..BF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // Raising the floor rejects E0 80 80, an overlong form of U+0000.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // ASCII runs are the common case in source text
    if (static_cast<std::uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = sequence_length(text, i);
    // Example: E2 82 followed by "a" becomes EF BF BD and then "a"; the stray 82 is absorbed into
    // the one replacement.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      // a truncated sequence becomes one replacement character
      while (i < text.size() && (static_cast<std::uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace tolvar::core
