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

/* Called with each visible node and its depth below `root` (the root is at
   0); returning false ends the walk. */
typedef bool (*tolvar_visit_node)(void *context, TSNode node, uint32_t depth);

/* Calls `visit` with `root` and every visible node below it, parents before
   children, children in document order: the nodes and order of a tree
   cursor moving to the first child and then the next sibling. */
void tolvar_walk_visible(TSNode root, tolvar_visit_node visit, void *context);

#ifdef __cplusplus
}
#endif

#endif
