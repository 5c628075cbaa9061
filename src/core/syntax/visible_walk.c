#include "core/syntax/visible_walk.h"

#include "alloc.h"
#include "language.h"
#include "length.h"
#include "subtree.h"
#include "tree.h"

/* A node whose children are being read: the next child, where it starts
   (its padding included, as the cursor counts it) and the aliases of the
   node's production. */
typedef struct {
  Subtree parent;
  uint32_t child_index;
  uint32_t structural_child_index;
  Length position;
  const TSSymbol *alias_sequence;
  uint32_t child_depth; /* depth of the parent's visible children */
} Frame;

typedef struct {
  Frame *frames;
  uint32_t size;
  uint32_t capacity;
} FrameStack;

/* Memory comes from the runtime's allocator, which ends the process when
   it has none left, as the parse that built the tree would have. */
static void push_frame(FrameStack *stack, const TSLanguage *language, Subtree parent, Length position,
                       uint32_t child_depth) {
  if (stack->size == stack->capacity) {
    stack->capacity = stack->capacity == 0 ? 64 : stack->capacity * 2;
    stack->frames = ts_realloc(stack->frames, stack->capacity * sizeof(Frame));
  }
  Frame *frame = &stack->frames[stack->size++];
  frame->parent = parent;
  frame->child_index = 0;
  frame->structural_child_index = 0;
  frame->position = position;
  frame->alias_sequence = ts_language_alias_sequence(language, parent.ptr->production_id);
  frame->child_depth = child_depth;
}

static bool is_wanted(const bool *wanted, uint32_t wanted_count, TSSymbol symbol) {
  return wanted == NULL || symbol >= wanted_count || wanted[symbol];
}

void tolvar_walk_visible(TSNode root, const bool *wanted, uint32_t wanted_count, tolvar_visit_node on_node,
                         void *context) {
  if (ts_node_is_null(root)) return;
  uint32_t shallowest = 0;
  const TSSymbol root_symbol = ts_node_symbol(root);
  if (is_wanted(wanted, wanted_count, root_symbol)) {
    if (!on_node(context, root, root_symbol, 0, shallowest)) return;
    shallowest = UINT32_MAX;
  }
  const TSTree *tree = root.tree;
  const TSLanguage *language = tree->language;
  const Subtree *root_subtree = (const Subtree *)root.id;
  if (ts_subtree_child_count(*root_subtree) == 0) return;

  FrameStack stack = {NULL, 0, 0};
  const Length root_position = {ts_node_start_byte(root), ts_node_start_point(root)};
  push_frame(&stack, language, *root_subtree, root_position, 1);
  while (stack.size > 0) {
    Frame *frame = &stack.frames[stack.size - 1];
    const uint32_t count = frame->parent.ptr->child_count;
    if (frame->child_index == count) {
      --stack.size;
      continue;
    }
    const Subtree *children = ts_subtree_children(frame->parent);
    const Subtree *child = &children[frame->child_index];
    const Length position = frame->position;
    TSSymbol alias = 0;
    bool visible = ts_subtree_visible(*child);
    if (!ts_subtree_extra(*child)) {
      if (frame->alias_sequence) alias = frame->alias_sequence[frame->structural_child_index];
      frame->structural_child_index++;
    }
    if (alias != 0) visible = true;
    frame->position = length_add(frame->position, ts_subtree_size(*child));
    frame->child_index++;
    if (frame->child_index < count) {
      frame->position = length_add(frame->position, ts_subtree_padding(children[frame->child_index]));
    }
    const uint32_t depth = frame->child_depth;
    if (visible) {
      if (depth < shallowest) shallowest = depth;
      /* the symbol as ts_node_symbol reads it from the node */
      const TSSymbol symbol = ts_language_public_symbol(language, alias != 0 ? alias : ts_subtree_symbol(*child));
      if (is_wanted(wanted, wanted_count, symbol)) {
        if (!on_node(context, ts_node_new(tree, child, position, alias), symbol, depth, shallowest)) break;
        shallowest = UINT32_MAX;
      }
    }
    if (ts_subtree_child_count(*child) > 0) {
      /* `frame` may move when the stack grows */
      push_frame(&stack, language, *child, position, visible ? depth + 1 : depth);
    }
  }
  ts_free(stack.frames);
}
