// Owning handles for tree-sitter's C objects.
#pragma once

#include <memory>

#include <tree_sitter/api.h>

namespace tolvar::core {

// Lets ParserHandle free its parser through ts_parser_delete when the handle is destroyed or
// reset.
struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};

// Lets TreeHandle free its tree through ts_tree_delete.
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};

using ParserHandle = std::unique_ptr<TSParser, ParserDeleter>;
using TreeHandle = std::unique_ptr<TSTree, TreeDeleter>;

}  // namespace tolvar::core
