// State of one file's extraction, shared by the per-language node handlers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <tree_sitter/api.h>

#include "core/syntax/field_ids.h"
#include "core/syntax/nodes.h"
#include "base/model.h"

namespace tolvar::core {

// A comment as the doc-comment pass needs it: where it starts and its
// trimmed text, a view into the file's source.
struct CommentSpan {
  std::uint64_t line = 0;
  std::string_view text;
};

struct ExtractContext {
  ExtractContext(base::Language language_, std::string_view source_, const FieldIds& fields_)
      : language(language_), source(source_), fields(fields_) {}

  base::Language language;
  std::string_view source;
  FieldIds fields;
  std::vector<CommentSpan> comments;  // document order, so sorted by line
  // JSX names in order of first sight, as views into the source; the set
  // only guards against repeats
  std::vector<std::string_view> jsx_tags;
  std::unordered_set<std::string_view> jsx_seen;
  bool in_class = false;
};

// Appends a symbol named by the node's "name" field child, at the node's
// start; nothing when there is no such child.
void add_named_symbol(TSNode node, base::SymbolKind kind, const ExtractContext& context, base::FileRecord& record);

// Appends the endpoint a route rule gave, if any.
void add_endpoint(base::FileRecord& record, std::optional<base::Endpoint> endpoint);

void add_use(base::FileRecord& record, std::string name, std::uint64_t line, base::UseKind kind);

// Per-language handlers; each does what its rule says for one node and never
// walks children (the walk does that).
void visit_js_import(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_js_call(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_js_new(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_jsx_element(TSNode node, ExtractContext& context, base::FileRecord& record);

void visit_python_import(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_python_import_from(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_python_call(TSNode node, const ExtractContext& context, base::FileRecord& record);

void visit_php_method(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_php_use(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_php_function_call(TSNode node, const ExtractContext& context, base::FileRecord& record);
void visit_php_object_creation(TSNode node, const ExtractContext& context, base::FileRecord& record);

}  // namespace tolvar::core
