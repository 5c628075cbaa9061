// Texts joined with a separator, the way every document lists a set.
#pragma once

#include <string>
#include <string_view>

namespace tolvar::format {

// The items in iteration order with `separator` between them; empty for no
// items. Works for any range of std::string (vector, set).
template <typename Items>
std::string join(const Items& items, std::string_view separator) {
  std::string text;
  bool first = true;
  for (const std::string& item : items) {
    if (!first) text += separator;
    text += item;
    first = false;
  }
  return text;
}

}  // namespace tolvar::format
