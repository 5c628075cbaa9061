// JavaScript, TypeScript and JSX: imports, calls, constructions, elements.
#include <array>
#include <string>

#include "core/endpoints/endpoints.h"
#include "core/extract/extract.h"
#include "core/extract/extract_context.h"

namespace tolvar::core {

namespace {

// Lower-case elements that say something about a page's structure; other
// HTML elements are too common to be worth a tag.
constexpr std::array<std::string_view, 18> landmark_elements = {
    "nav",    "main",   "form",    "mark",    "time",    "aside",   "header",  "footer",     "dialog",
    "figure", "hgroup", "article", "section", "summary", "details", "address", "blockquote", "figcaption"};

// Exact, case-sensitive match against the eighteen names, so "Nav" is not a landmark; a
// capitalised name counts as a component instead.
bool is_landmark_element(std::string_view name) {
  for (std::string_view element : landmark_elements) {
    if (name == element) return true;
  }
  return false;
}

}  // namespace

// Records the import's source text with the given quote and backtick characters stripped from its
// edges, so `"./api"` becomes ./api; a node without a source field records nothing.
void visit_js_import(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode source = ts_node_child_by_field_id(node, context.fields.source);
  if (ts_node_is_null(source)) return;
  record.imports.emplace_back(strip_edge_chars(node_text(source, context.source), "\"'`"));
}

// A callee that callee_name can name becomes a Call use on the callee's start line. Only when it
// gives no name and the callee is a member_expression is the call handed to the JS route rule, so
// a named callee is never checked for a route.
void visit_js_call(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode callee = ts_node_child_by_field_id(node, context.fields.function);
  if (ts_node_is_null(callee)) return;
  if (std::optional<std::string> name = callee_name(callee, context.source)) {
    add_use(record, std::move(*name), start_line(callee), base::UseKind::Call);
  } else if (std::string_view(ts_node_type(callee)) == "member_expression") {
    add_endpoint(record, js_route_from_call(node, callee, context.source, context.fields));
  }
}

void visit_js_new(TSNode node, const ExtractContext& context, base::FileRecord& record) {
  const TSNode constructor = ts_node_child_by_field_id(node, context.fields.constructor);
  // Only a bare identifier counts: `new Foo()` records Foo, while `new ns.Foo()` records nothing.
  if (ts_node_is_null(constructor) || !is_identifier(constructor)) return;
  add_use(record, std::string(node_text(constructor, context.source)), start_line(constructor), base::UseKind::Construct);
}

void visit_jsx_element(TSNode node, ExtractContext& context, base::FileRecord& record) {
  const TSNode name_node = ts_node_child_by_field_id(node, context.fields.name);
  if (ts_node_is_null(name_node)) return;
  const std::string_view name = node_text(name_node, context.source);
  if (name.empty()) return;
  // For example, <Ui.Button> is a component (B is a capital), tagged as Ui.Button with a use of
  // Button. <section> is tagged only, and <div> gets neither.
  const bool component = is_component_name(name);
  // jsx_seen keys view the source, so a name repeated anywhere in the file is tagged once, in
  // order of first sight. The Component use below is still added for every occurrence.
  if ((component || is_landmark_element(name)) && context.jsx_seen.emplace(name).second) {
    context.jsx_tags.push_back(name);
  }
  if (component) add_use(record, std::string(last_dot_segment(name)), start_line(name_node), base::UseKind::Component);
}

}  // namespace tolvar::core
