#include "format/json_writer.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "base/path_text.h"
#include "base/utf8.h"
#include "format/number_text.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t initial_capacity = 128;

constexpr std::uint64_t each_byte = 0x0101010101010101u;
constexpr std::uint64_t high_bits = 0x8080808080808080u;

// Whether one of the eight bytes of `word` is a control character, a
// quotation mark or a backslash. Each test is exact about whether some byte
// matches, though not about which (a borrow may mark a later byte too).
bool has_byte_to_escape(std::uint64_t word) {
  const std::uint64_t quote = word ^ ('"' * each_byte);
  const std::uint64_t backslash = word ^ ('\\' * each_byte);
  const std::uint64_t below_space = (word - 0x20 * each_byte) & ~word;
  const std::uint64_t zero_quote = (quote - each_byte) & ~quote;
  const std::uint64_t zero_backslash = (backslash - each_byte) & ~backslash;
  return ((below_space | zero_quote | zero_backslash) & high_bits) != 0;
}

}  // namespace

JsonWriter::JsonWriter(JsonLayout layout) : layout_(layout) { out_.reserve(initial_capacity); }

JsonWriter::JsonWriter(JsonLayout layout, std::size_t open_containers)
    : layout_(layout), empty_(open_containers, false) {
  out_.reserve(initial_capacity);
}

void JsonWriter::key(std::string_view name) {
  next_line();
  append_string(name);
  out_ += layout_ == JsonLayout::Pretty ? ": " : ":";
}

void JsonWriter::optional_string(const std::optional<std::string>& text) {
  if (text) {
    append_string(*text);
  } else {
    null();
  }
}

void JsonWriter::number(std::uint64_t value) { append_number(out_, value); }

void JsonWriter::integer(std::int64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, end.ptr);
}

void JsonWriter::path(const fs::path& value) {
#ifdef _WIN32
  std::optional<std::string> text = base::path_text(value);
#else
  // POSIX paths are bytes already: check them in place, copy nothing
  const std::optional<std::string_view> text =
      base::is_valid_utf8(value.native()) ? std::optional<std::string_view>(value.native()) : std::nullopt;
#endif
  if (!text) {
    bad_path_ = true;
    null();
    return;
  }
  append_string(*text);
}

void JsonWriter::open(char bracket) {
  out_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
  const bool empty = empty_.back();
  empty_.pop_back();
  if (!empty && layout_ == JsonLayout::Pretty) {
    out_ += '\n';
    indent();
  }
  out_ += bracket;
}

void JsonWriter::next_line() {
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  if (layout_ == JsonLayout::Compact) return;
  out_ += '\n';
  indent();
}

void JsonWriter::indent() { out_.append(2 * empty_.size(), ' '); }

void JsonWriter::append_string(std::string_view text) {
  out_ += '"';
  const char* const bytes = text.data();
  std::size_t pending = 0;  // start of the run not yet copied
  std::size_t i = 0;
  const auto escape_byte = [&] {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c != '"' && c != '\\') return;
    out_.append(bytes + pending, i - pending);
    pending = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default: {
        constexpr std::string_view hex = "0123456789abcdef";
        out_ += "\\u00";
        out_ += hex[c >> 4];
        out_ += hex[c & 0xF];
      }
    }
  };
  // text with nothing to escape, the common case, is looked at eight bytes
  // at a time and copied in one run; a word holding something to escape is
  // gone through byte by byte
  while (i + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    if (!has_byte_to_escape(word)) {
      i += 8;
      continue;
    }
    for (const std::size_t end = i + 8; i < end; ++i) escape_byte();
  }
  if (i < text.size()) {
    // the last few bytes: in a longer text, the last eight are looked at
    // once more as a word, which saves the byte loop on plain text
    std::uint64_t word = 0;
    if (text.size() >= 8) std::memcpy(&word, bytes + text.size() - 8, sizeof word);
    if (text.size() < 8 || has_byte_to_escape(word)) {
      for (; i < text.size(); ++i) escape_byte();
    }
  }
  out_.append(bytes + pending, text.size() - pending);
  out_ += '"';
}

}  // namespace tolvar::format
