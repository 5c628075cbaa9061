// PHP: methods with their route attributes, use declarations, calls and
// object creations.
#include <string>

#include "core/endpoints/endpoints.h"
#include "core/extract/extract.h"
#include "core/extract/extract_context.h"

namespace tolvar::core {

namespace {

bool is_name_kind(std::string_view kind) { return kind == "name" || kind == "qualified_name"; }

}  // namespace

// Only the first child of kind name or qualified_name is read: `new \App\Models\User()` gives
// User. A creation with neither kind among its children, such as a class held in a variable, gives
// none.
std::optional<std::string> php_new_class_name(TSNode node, std::string_view source) {
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    if (!is_name_kind(ts_node_type(child))) continue;
    const std::string_view text = node_text(child, source);
    const std::size_t slash = text.rfind('\\');
    return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
  }
  return std::nullopt;
}

void visit_php_method(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const std::size_t before = record.symbols.size();
  add_named_symbol(node, base::SymbolKind::Method, context, record);
  // The unchanged symbol count shows that the node had no name field. Such a method gets no
  // symbol, and its route attributes are never read.
  if (record.symbols.size() == before) return;
  // a copy, since the route rule is handed the record that owns the symbol
  const std::string name = record.symbols.back().name;
  php_attribute_routes(node, context.source, name, context.fields, record);
}

void visit_php_use(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  // clauses of a grouped use sit below a namespace_use_group and are not seen
  const std::uint32_t count = ts_node_child_count(node);
  // Direct children are scanned, not only named ones, and only namespace_use_clause children are
  // kept. Each clause's first named child must be a name or qualified_name; its text is recorded
  // as written. A clause starting with any other kind adds nothing.
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode clause = ts_node_child(node, i);
    if (std::string_view(ts_node_type(clause)) != "namespace_use_clause") continue;
    const TSNode first = ts_node_named_child(clause, 0);
    if (ts_node_is_null(first) || !is_name_kind(ts_node_type(first))) continue;
    record.imports.emplace_back(node_text(first, context.source));
  }
}

void visit_php_function_call(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode callee = ts_node_child_by_field_id(node, context.fields.function);
  // Only a plain `name` callee counts. Callees of any other kind, such as a qualified_name or a
  // variable, record nothing.
  if (ts_node_is_null(callee) || std::string_view(ts_node_type(callee)) != "name") return;
  add_use(record, std::string(node_text(callee, context.source)), start_line(callee), base::UseKind::Call);
}

void visit_php_object_creation(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  std::optional<std::string> name = php_new_class_name(node, context.source);
  // Unlike the JS handler, which uses the constructor node's line, the use is placed on the line
  // where the whole creation expression starts.
  if (name) add_use(record, std::move(*name), start_line(node), base::UseKind::Construct);
}

}  // namespace tolvar::core
