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

}  // namespace

bool path_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto left = components(a.native());
  const auto right = components(b.native());
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (left[i] != right[i]) return left[i] < right[i];
  }
  return left.size() < right.size();
}

}  // namespace tolvar::core
