// UTF-8 validity checks and repair.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvar::base {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace tolvar::base

namespace tolvar::base {

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// A span of `text` holding one white-space character: its byte offset and
// length; offset npos when there is none.
struct WhiteSpaceMatch {
  std::size_t offset = std::string_view::npos;
  std::size_t length = 0;
};

// The first white-space character of valid UTF-8 `text`.
WhiteSpaceMatch find_white_space(std::string_view text);

// `text` without Unicode white space at the start, the end, or both.
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
std::string_view trim_white_space(std::string_view text);

// The pieces of `text` between runs of Unicode white space; no empty pieces.
std::vector<std::string_view> split_white_space(std::string_view text);

// UTF-8 of UTF-16 text (Windows paths). Unpaired surrogates have no UTF-8
// form: each becomes U+FFFD and `exact` is false.
struct Utf8Conversion {
  std::string text;
  bool exact = true;
};
Utf8Conversion utf16_to_utf8(std::wstring_view text);

// WTF-8 of UTF-16 text: UTF-8, except that a surrogate with no partner keeps
// a three-byte form of its own, so that every Windows name has bytes and
// two names never share them.
std::string utf16_to_wtf8(std::wstring_view text);

// The UTF-16 text of WTF-8 bytes; each byte that starts no sequence becomes
// U+FFFD. Never fails.
std::wstring wtf8_to_utf16(std::string_view bytes);

// ASCII-only case changes; every other byte stays as it is.
// The character with A-Z folded to a-z; every other byte unchanged.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

}  // namespace tolvar::base
