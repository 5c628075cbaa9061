#include "base/adapters/toml_value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tolvar::base {

namespace {

// Dots allowed in one key path: those of a table header plus those of the
// keys written inside one top-level value.
constexpr std::size_t max_toml_key_dots = 256;

enum class TomlMode { LineStart, Header, Key, Value };

// Skips the string that starts at text[i]; returns the index of its last byte.
std::size_t skip_toml_string(std::string_view text, std::size_t i) {
  const char quote = text[i];
  const bool basic = quote == '"';
  const std::string triple(3, quote);
  if (text.substr(i, 3) == triple) {
    std::size_t j = i + 3;
    while (j < text.size()) {
      if (basic && text[j] == '\\') {
        j += 2;
      } else if (text.substr(j, 3) == triple) {
        j += 2;
        // Up to two quotes may end the content right before the delimiter.
        for (int extra = 0; extra < 2 && j + 1 < text.size() && text[j + 1] == quote; ++extra) ++j;
        return j;
      } else {
        ++j;
      }
    }
    return text.size();
  }
  std::size_t j = i + 1;
  while (j < text.size() && text[j] != quote && text[j] != '\n') j += (basic && text[j] == '\\') ? 2 : 1;
  // An unclosed string leaves its line feed to the caller.
  return (j < text.size() && text[j] == '\n') ? j - 1 : j;
}

// The TOML library limits nested arrays and inline tables, but a long dotted
// key or table header builds tables that it tears down recursively, deep
// enough to exhaust the stack. So every key path is bounded before parsing.
bool toml_keys_too_deep(std::string_view text) {
  std::vector<char> open;  // brackets of the value being read
  TomlMode mode = TomlMode::LineStart;
  std::size_t header_dots = 0;
  std::size_t key_dots = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') continue;
    if (c == '\n') {
      if (open.empty()) mode = TomlMode::LineStart;
      continue;
    }
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      continue;
    }
    if (mode == TomlMode::LineStart) {
      if (c == '[') {
        mode = TomlMode::Header;
        header_dots = 0;
        key_dots = 0;
        continue;
      }
      mode = TomlMode::Key;
      key_dots = 0;
    }
    if (c == '"' || c == '\'') {
      i = skip_toml_string(text, i);
      continue;
    }
    switch (mode) {
      case TomlMode::Header:
        if (c == '.' && ++header_dots > max_toml_key_dots) return true;
        if (c == ']') mode = TomlMode::Value;
        break;
      case TomlMode::Key:
        if (c == '.' && header_dots + ++key_dots > max_toml_key_dots) return true;
        if (c == '=') mode = TomlMode::Value;
        if (c == '}') {
          if (!open.empty()) open.pop_back();
          mode = TomlMode::Value;
        }
        break;
      case TomlMode::Value:
        if (c == '[' || c == '{') open.push_back(c);
        if (c == '{') mode = TomlMode::Key;
        if ((c == ']' || c == '}') && !open.empty()) open.pop_back();
        if (c == ',' && !open.empty() && open.back() == '{') mode = TomlMode::Key;
        break;
      case TomlMode::LineStart:
        break;
    }
  }
  return false;
}

}  // namespace

std::optional<toml::table> parse_toml(std::string_view text) {
  if (toml_keys_too_deep(text)) return std::nullopt;
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

}  // namespace tolvar::base
