// Small syntax-tree accessors shared by the endpoint rules of each language.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace tolvar::core::endpoint_nodes {

// The child in field `id`; none when the node has no such field child.
inline std::optional<TSNode> field(TSNode node, TSFieldId id) {
  const TSNode child = ts_node_child_by_field_id(node, id);
  if (ts_node_is_null(child)) return std::nullopt;
  return child;
}

// The n-th named child, counted from 0; comments count as named children.
inline std::optional<TSNode> named_child(TSNode node, std::uint32_t index) {
  if (index >= ts_node_named_child_count(node)) return std::nullopt;
  return ts_node_named_child(node, index);
}

inline bool has_kind(TSNode node, std::string_view kind) { return kind == ts_node_type(node); }

// Every child of `kind`, named or anonymous, in source order.
inline std::vector<TSNode> children_of_kind(TSNode node, std::string_view kind) {
  std::vector<TSNode> found;
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (has_kind(child, kind)) found.push_back(child);
  }
  return found;
}

// Calls `visit` with every child of `kind`, named or anonymous, in source
// order; for the rules that run on many nodes, where a vector per node costs.
template <typename Visit>
void for_each_child_of_kind(TSNode node, std::string_view kind, Visit&& visit) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (has_kind(child, kind)) visit(child);
  }
}

// The first child of `kind`, named or anonymous; none without one.
inline std::optional<TSNode> first_child_of_kind(TSNode node, std::string_view kind) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (has_kind(child, kind)) return child;
  }
  return std::nullopt;
}

// Line of the node's start, counted from 1.
inline std::uint64_t line_of(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

}  // namespace tolvar::core::endpoint_nodes
