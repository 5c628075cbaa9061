// Parsing code snippets and finding their nodes, for the endpoint rule tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <tree_sitter/api.h>

#include "base/model.h"
#include "core/extract/source_file.h"
#include "core/syntax/field_ids.h"
#include "core/syntax/parse.h"
#include "core/syntax/ts_handles.h"

namespace tolvar::core {

struct Snippet {
  std::string source;
  TreeHandle tree;
  TSNode root() const { return ts_tree_root_node(tree.get()); }
  // the ids the extractor would look up once for the whole file
  FieldIds fields() const { return FieldIds(ts_tree_language(tree.get())); }
};

inline Snippet parse_snippet(base::Language language, std::string source) {
  Snippet snippet{std::move(source), nullptr};
  base::Result<ParserHandle, core::ScanError> parser = make_parser(language);
  EXPECT_TRUE(parser);
  if (!parser) return snippet;
  snippet.tree.reset(ts_parser_parse_string(parser->get(), nullptr, snippet.source.data(),
                                            static_cast<std::uint32_t>(snippet.source.size())));
  return snippet;
}

// Every node of `kind` below `root`, in pre-order (document order).
inline std::vector<TSNode> nodes_of_kind(TSNode root, std::string_view kind) {
  std::vector<TSNode> found;
  std::vector<TSNode> stack{root};
  while (!stack.empty()) {
    const TSNode node = stack.back();
    stack.pop_back();
    if (kind == ts_node_type(node)) found.push_back(node);
    for (std::uint32_t i = ts_node_child_count(node); i > 0; --i) stack.push_back(ts_node_child(node, i - 1));
  }
  return found;
}

// One endpoint on one line, so that a failing table case shows every field.
inline std::string describe(const base::Endpoint& endpoint) {
  return std::string(base::to_string(endpoint.method)) + " " + endpoint.path + " " +
         (endpoint.handler ? "handler=" + *endpoint.handler : std::string("no-handler")) + " line " +
         std::to_string(endpoint.line) + " " + std::string(base::to_string(endpoint.source));
}

inline std::vector<std::string> describe_all(const std::vector<base::Endpoint>& endpoints) {
  std::vector<std::string> lines;
  for (const base::Endpoint& endpoint : endpoints) lines.push_back(describe(endpoint));
  return lines;
}

// Parses `text` as the file `path` below `root` and extracts it whole.
inline std::vector<std::string> extracted_endpoints(base::Language language, const std::string& path,
                                                    const std::string& text, const std::string& root = ".") {
  base::Result<ParserHandle, core::ScanError> parser = make_parser(language);
  EXPECT_TRUE(parser);
  if (!parser) return {};
  base::Result<base::FileRecord, core::ScanError> record = parse_and_extract(parser->get(), language, path, text, root);
  EXPECT_TRUE(record);
  if (!record) return {};
  return describe_all(record->endpoints);
}

}  // namespace tolvar::core
