/*
 * Checks, repairs and converts UTF-8 and finds Unicode white space in it. sequence_length is the
 * strict test of one sequence, shared by the validity check and the repair; decode_at assumes
 * valid input and backs the white-space search, the trims and the split. Both UTF-16 conversions
 * walk the text with one surrogate-pairing loop and differ only in how a lone surrogate is
 * written, and wtf8_to_utf16 reads either form back.
 */
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace tolvar::base {

namespace {

// Length of the well-formed sequence starting at `i`, or 0 when ill-formed.
std::size_t sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // low and high bound only the second byte: E0 needs at least A0, refusing overlong E0 80 80; ED
  // needs at most 9F, refusing surrogates such as ED A0 80; F0 and F4 likewise refuse overlongs
  // and values past U+10FFFF.
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed and is never read past.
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
    // ASCII runs are the common case in source text: eight bytes at a time
    while (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      // A top bit set in any of the eight bytes ends the fast loop; the steps below then take one
      // character, and the outer loop retries the eight-byte test after it.
      if ((word & 0x8080808080808080u) != 0) break;
      i += 8;
    }
    if (i == text.size()) break;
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
    // Skipping the failing byte and every continuation byte after it also turns an overlong E0 80
    // 80, or a stray run 80 80 80, into a single U+FFFD.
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

}  // namespace tolvar::base

namespace tolvar::base {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// Decodes the character at `i` of valid UTF-8; sets `length` to its bytes.
char32_t decode_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80 || i + 1 >= text.size()) {
    length = 1;
    return lead;
  }
  // Input is taken as valid, so a lead below 0xE0 is a two-byte lead: C2 A0 gives (0x02 << 6) |
  // 0x20 = U+00A0.
  if (lead < 0xE0) {
    length = 2;
    return ((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
  }
  if (lead < 0xF0 && i + 2 < text.size()) {
    length = 3;
    return ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
  }
  if (i + 3 < text.size()) {
    length = 4;
    return ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
           (byte(i + 3) & 0x3Fu);
  }
  length = 1;
  return lead;
}

}  // namespace

WhiteSpaceMatch find_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const char32_t c = decode_at(text, i, length);
    if (is_white_space(c)) return WhiteSpaceMatch{i, length};
    i += length;
  }
  return {};
}

std::string_view trim_white_space_start(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    if (!is_white_space(decode_at(text, i, length))) break;
    i += length;
  }
  return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // A character is decoded from its lead, so the scan first steps back over continuation bytes:
    // in x C2 A0 the last character starts at 1, is U+00A0 and is cut, leaving x.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t length = 1;
    if (!is_white_space(decode_at(text, start, length))) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::string_view rest = trim_white_space_start(text);
  while (!rest.empty()) {
    const WhiteSpaceMatch space = find_white_space(rest);
    if (space.offset == std::string_view::npos) {
      words.push_back(rest);
      break;
    }
    words.push_back(rest.substr(0, space.offset));
    // Trimming the rest from the space's offset swallows the whole run, so 'a  b ' yields only a
    // and b, never an empty piece.
    rest = trim_white_space_start(rest.substr(space.offset));
  }
  return words;
}

namespace {

// Appends the UTF-8 form of `code`, any value below 0x110000; a surrogate
// gets the three-byte form WTF-8 gives it.
void append_code_point(std::string& out, std::uint32_t code) {
  // The shortest form by range: one byte below 0x80, two below 0x800, three below 0x10000, else
  // four; U+D800 comes out as ED A0 80.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Calls `take(code)` with each code point of UTF-16 text; a surrogate with
// no partner comes as itself.
template <typename Take>
void for_each_utf16_code(std::wstring_view text, Take&& take) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = static_cast<std::uint16_t>(text[i]);
    // A high surrogate followed by a low one is joined and both units are consumed: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; any other surrogate passes alone.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    take(code);
  }
}

bool is_surrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

}  // namespace

Utf8Conversion utf16_to_utf8(std::wstring_view text) {
  Utf8Conversion result;
  result.text.reserve(text.size());
  for_each_utf16_code(text, [&](std::uint32_t code) {
    // Only lone surrogates get here, since joined pairs are 0x10000 or above.
    if (is_surrogate(code)) {
      result.exact = false;
      code = 0xFFFD;
    }
    append_code_point(result.text, code);
  });
  return result;
}

std::string utf16_to_wtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_utf16_code(text, [&](std::uint32_t code) { append_code_point(out, code); });
  return out;
}

std::wstring wtf8_to_utf16(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])); };
  const auto follows = [&](std::size_t count) {
    for (std::size_t k = 1; k <= count; ++k) {
      if (i + k >= bytes.size() || (byte(i + k) & 0xC0) != 0x80) return false;
    }
    return true;
  };
  while (i < bytes.size()) {
    const std::uint32_t lead = byte(i);
    // U+FFFD with length 1 is the answer for any byte no branch accepts, a stray continuation byte
    // included, so the scan always moves on.
    std::uint32_t code = 0xFFFD;
    std::size_t length = 1;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF && follows(1)) {
      code = ((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && follows(2)) {
      // An overlong E0 80 80 gives a value below 0x800 and stays U+FFFD with length 1; its two
      // continuation bytes then each become U+FFFD as well.
      const std::uint32_t value = ((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
      // surrogates are kept: they are how a name with a lone one is written
      if (value >= 0x800) {
        code = value;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4 && follows(3)) {
      const std::uint32_t value = ((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                                  ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F);
      if (value >= 0x10000 && value <= 0x10FFFF) {
        code = value;
        length = 4;
      }
    }
    // Values from 0x10000 are split into a pair: U+1F600 gives 0xD800 + 0x3D and 0xDC00 + 0x200,
    // that is D83D DE00.
    if (code >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(code);
    }
    i += length;
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so they pass through whole.
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace tolvar::base
