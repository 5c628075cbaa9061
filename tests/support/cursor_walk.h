// The runtime's own walk over a syntax tree, which the direct walk of
// extraction is held to: a cursor moving to the first child, then to each
// next sibling, then back up.
#pragma once

#include <cstdint>

#include <tree_sitter/api.h>

namespace tolvar::testing {

// Calls `visit(node, depth)` with `root` (depth 0) and every node below it,
// parents before children.
template <typename Visit>
void cursor_walk(TSNode root, Visit&& visit) {
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  std::uint32_t depth = 0;
  while (true) {
    visit(ts_tree_cursor_current_node(&cursor), depth);
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    }
    while (!ts_tree_cursor_goto_next_sibling(&cursor)) {
      if (depth == 0 || !ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return;
      }
      --depth;
    }
  }
}

}  // namespace tolvar::testing
