// HTTP endpoint rules, called by the extractor at the nodes where routes are
// declared. The rules that read a node's children take the field ids of the
// file's grammar, looked up once per file rather than by name on each call.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "base/model.h"
#include "core/syntax/field_ids.h"

namespace tolvar::core {

// The method a route helper is named after, ASCII case folded: get, post,
// put, delete/del, patch, options, head, all/any (ANY). None for any other name.
std::optional<base::HttpMethod> http_method_from_name(std::string_view name);

// "/" for empty text; text starting with "/" unchanged; else "/" + text.
std::string normalize_route_path(std::string_view path);

// The value node of the n-th (from 0) unnamed argument of a PHP "arguments"
// node; none when there are fewer, or when that argument has no value node.
std::optional<TSNode> positional_argument(TSNode arguments, std::size_t index, const FieldIds& fields);

// The value node of the first PHP argument written `name: value`; none when
// there is no such argument or it has no value node.
std::optional<TSNode> named_argument(TSNode arguments, std::string_view name, std::string_view source,
                                     const FieldIds& fields);

// A PHP route handler as text: a string as written, or "Class@method" /
// "Class" from [Class::class, 'method']; none for closures and the rest.
std::optional<std::string> php_handler_text(TSNode node, std::string_view source);

// The route segment of one directory name of a route file's path: none for
// empty names and route groups "(x)", "*rest" for "[...rest]", ":id" for
// "[id]", any other name unchanged.
std::optional<std::string> nextjs_route_segment(std::string_view name);

// A Python call of url, path or re_path: a Django URL pattern.
std::optional<base::Endpoint> python_route_from_call(TSNode call, std::string_view source, const FieldIds& fields);

// A call_expression whose callee is a member_expression: app.get('/x', h).
std::optional<base::Endpoint> js_route_from_call(TSNode call, TSNode callee, std::string_view source,
                                           const FieldIds& fields);

// A PHP scoped_call_expression: Route::get('/x', ...).
std::optional<base::Endpoint> php_route_from_scoped_call(TSNode node, std::string_view source, const FieldIds& fields);

// A PHP member_call_expression: $router->get('/x', ...).
std::optional<base::Endpoint> php_route_from_member_call(TSNode node, std::string_view source, const FieldIds& fields);

// Route attributes of a PHP method_declaration; appends to record.endpoints.
void php_attribute_routes(TSNode method, std::string_view source, const std::string& method_name,
                          const FieldIds& fields, base::FileRecord& record);

// Route decorators of a Python decorated_definition; appends to record.endpoints.
void python_decorator_routes(TSNode node, std::string_view source, const FieldIds& fields, base::FileRecord& record);

// Route handlers of a Next.js route file, from the record's path (below
// `root`) and its symbols; appends to record.endpoints.
void nextjs_route_handlers(const std::filesystem::path& root, base::FileRecord& record);

}  // namespace tolvar::core
