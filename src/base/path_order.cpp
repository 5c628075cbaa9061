#include "base/path_order.h"

#include <algorithm>
#include <string_view>

namespace tolvar::base {

namespace {

using Native = std::filesystem::path::string_type;

bool is_separator(std::filesystem::path::value_type c) {
  return c == std::filesystem::path::preferred_separator || c == '/';
}

using Component = std::basic_string_view<std::filesystem::path::value_type>;

// The component of `text` at `pos`, moving `pos` past it; empty once the
// text is used up. A leading separator is a component of its own (the
// root); repeated separators make no empty components.
Component next_component(const Native& text, std::size_t& pos) {
  if (pos == 0 && !text.empty() && is_separator(text[0])) {
    pos = 1;
    return Component(text.data(), 1);
  }
  while (pos < text.size() && is_separator(text[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < text.size() && !is_separator(text[pos])) ++pos;
  return Component(text.data() + start, pos - start);
}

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
  const Native& x = a.native();
  const Native& y = b.native();
  // The paths of a scan share long prefixes: the components before the one
  // holding the first differing character are the same in both, so the
  // comparison starts at that component.
  std::size_t start = static_cast<std::size_t>(std::mismatch(x.begin(), x.end(), y.begin(), y.end()).first - x.begin());
  while (start > 0 && !is_separator(x[start - 1])) --start;
  std::size_t i = start;
  std::size_t j = start;
  while (true) {
    const Component left = next_component(x, i);
    const Component right = next_component(y, j);
    if (left.empty() || right.empty()) return left.empty() && !right.empty();
    if (left != right) return component_less(left, right);
  }
}

}  // namespace tolvar::base
