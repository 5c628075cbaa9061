#include "format/json_writer.h"

#include <charconv>
#include <utility>

#include "base/path_text.h"
#include "base/utf8.h"
#include "format/number_text.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t initial_capacity = 128;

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
  std::size_t pending = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(text.substr(pending, i - pending));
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
  }
  out_.append(text.substr(pending));
  out_ += '"';
}

}  // namespace tolvar::format
