// Looking up an enumeration value by its name in a table of names.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvar::core {

// The value whose name in `names` (indexed by the value) equals `text` byte
// for byte; none when no name does.
template <typename Enum, std::size_t N>
std::optional<Enum> find_enum_name(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace tolvar::core
