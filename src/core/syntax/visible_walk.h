/* Every visible node of a syntax tree in document order, read straight from
   the tree the runtime built. A tree cursor finds the same nodes, but pays
   at every move for climbing in and out of the hidden nodes that hold long
   lists; extraction visits every node of every file, so it reads the tree
   directly. Written in C because it reads the runtime's own structures. */
#ifndef TOLVAR_CORE_SYNTAX_VISIBLE_WALK_H
#define TOLVAR_CORE_SYNTAX_VISIBLE_WALK_H

#include <stdbool.h>
#include <stdint.h>

#include <tree_sitter/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Called with each visible node the walk was asked for, its public symbol
   (as ts_node_symbol gives it), its depth below `root` (the root is at 0)
   and the smallest depth of the visible nodes met since the previous call,
   this one included; returning false ends the walk. */
typedef bool (*tolvar_visit_node)(void *context, TSNode node, TSSymbol symbol, uint32_t depth,
                                  uint32_t shallowest);

/* Walks `root` and every visible node below it, parents before children,
   children in document order: the nodes and order of a tree cursor moving
   to the first child and then the next sibling. `on_node` is called only for
   the nodes whose public symbol `wanted` marks, or lies at or beyond
   `wanted_count`; a null `wanted` asks for every visible node. Most nodes
   matter to no caller, and building a node for each costs more than the
   walk itself. */
void tolvar_walk_visible(TSNode root, const bool *wanted, uint32_t wanted_count, tolvar_visit_node on_node,
                         void *context);

#ifdef __cplusplus
}
#endif

#endif
