// Python: imports and calls.
#include <string>

#include "core/endpoints/endpoints.h"
#include "core/extract/extract.h"
#include "core/extract/extract_context.h"

namespace tolvar::core {

void visit_python_import(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  // `import a, b` records only a; an alias stays part of the text
  const TSNode first = ts_node_named_child(node, 0);
  if (ts_node_is_null(first)) return;
  record.imports.emplace_back(node_text(first, context.source));
}

void visit_python_import_from(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode module = ts_node_child_by_field_id(node, context.fields.module_name);
  if (ts_node_is_null(module)) return;
  record.imports.emplace_back(node_text(module, context.source));
}

void visit_python_call(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode callee = ts_node_child_by_field_id(node, context.fields.function);
  if (ts_node_is_null(callee)) return;
  std::optional<std::string> name = callee_name(callee, context.source);
  if (!name) return;
  // a URL pattern is also an ordinary call, so its use is recorded after it
  if (*name == "url" || *name == "path" || *name == "re_path") {
    add_endpoint(record, python_route_from_call(node, context.source, context.fields));
  }
  add_use(record, std::move(*name), start_line(callee), base::UseKind::Call);
}

}  // namespace tolvar::core
