#include "base/path_order.h"

#include <string_view>

namespace tolvar::core {

namespace {

using Native = std::filesystem::path::string_type;

bool is_separator(std::filesystem::path::value_type c) {
  return c == std::filesystem::path::preferred_separator || c == '/';
}

// Splits into components without allocating a path per component: repeated
// separators make no empty components.
std::vector<std::basic_string_view<std::filesystem::path::value_type>> components(const Native& text) {
  std::vector<std::basic_string_view<std::filesystem::path::value_type>> parts;
  std::size_t start = 0;
  // a leading separator is a component of its own (the root)
  if (!text.empty() && is_separator(text[0])) {
    parts.emplace_back(text.data(), 1);
    start = 1;
  }
  std::size_t i = start;
  while (i <= text.size()) {
    if (i == text.size() || is_separator(text[i])) {
      if (i > start) parts.emplace_back(text.data() + start, i - start);
      start = i + 1;
    }
    ++i;
  }
  return parts;
}

using Component = std::basic_string_view<std::filesystem::path::value_type>;

// The code point at `i` of a UTF-16 name, advancing `i`; an unpaired
// surrogate stands for itself. (Only UTF-16 names use it.)
[[maybe_unused]] char32_t next_code_point(Component text, std::size_t& i) {
  const char32_t unit = static_cast<char16_t>(text[i++]);
  if (unit >= 0xD800 && unit < 0xDC00 && i < text.size()) {
    const char32_t low = static_cast<char16_t>(text[i]);
    if (low >= 0xDC00 && low < 0xE000) {
      ++i;
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
  }
  return unit;
}

// Names sort as their UTF-8 bytes would, on every platform: byte for byte
// where names are bytes; by code point where they are UTF-16, whose own unit
// order puts U+E000..U+FFFF after the characters above U+FFFF.
bool component_less(Component a, Component b) {
  if constexpr (sizeof(std::filesystem::path::value_type) == 1) {
    return a < b;
  } else {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
      const char32_t x = next_code_point(a, i);
      const char32_t y = next_code_point(b, j);
      if (x != y) return x < y;
    }
    return i == a.size() && j < b.size();
  }
}

}  // namespace

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = components(a.native());
  const auto right = components(b.native());
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (left[i] != right[i]) return component_less(left[i], right[i]);
  }
  return left.size() < right.size();
}

}  // namespace tolvar::core
