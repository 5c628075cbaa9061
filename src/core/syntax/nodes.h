// Reading syntax-tree nodes: children by field, kind and position, and the
// source text a node covers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace tolvar::core {

// The child in field `id`; none when the node has no such field child.
inline std::optional<TSNode> field_child(TSNode node, TSFieldId id) {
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
inline std::uint64_t start_line(TSNode node) { return std::uint64_t{ts_node_start_point(node).row} + 1; }

// The node's bytes of `source`; empty when they are not valid UTF-8.
std::string_view node_text(TSNode node, std::string_view source);

// The text of the node's child in field `name_field`; none without one.
std::optional<std::string> name_field_text(TSNode node, std::string_view source, TSFieldId name_field);

// True when the node's kind is exactly "identifier".
bool is_identifier(TSNode node);

// The name a call target stands for: an identifier's text; none for any
// other node.
std::optional<std::string> callee_name(TSNode node, std::string_view source);

// `text` without any of `chars` at its start and its end.
std::string_view strip_edge_chars(std::string_view text, std::string_view chars);

// The content of a string literal node (first fragment, quotes stripped);
// none for nodes of any other kind.
std::optional<std::string> string_literal_text(TSNode node, std::string_view source);

}  // namespace tolvar::core
