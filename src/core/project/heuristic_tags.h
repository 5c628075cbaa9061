// Fixed tables from a name to a heuristic tag label.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tolvar::core {

struct NameLabel {
  std::string_view name;
  std::string_view label;
};

// The label of the first row whose name equals `name` byte for byte; none
// when no row does.
inline std::optional<std::string_view> find_label(std::span<const NameLabel> rows, std::string_view name) {
  for (const NameLabel& row : rows) {
    if (row.name == name) return row.label;
  }
  return std::nullopt;
}

}  // namespace tolvar::core
