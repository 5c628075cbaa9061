// HTTP endpoint rules, called by the extractor at the nodes where routes are
// declared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/model.h"

namespace tolvar::core {

// A Python call of url, path or re_path: a Django URL pattern.
std::optional<Endpoint> python_route_from_call(TSNode call, std::string_view source);

// A call_expression whose callee is a member_expression: app.get('/x', h).
std::optional<Endpoint> js_route_from_call(TSNode call, TSNode callee, std::string_view source);

// A PHP scoped_call_expression: Route::get('/x', ...).
std::optional<Endpoint> php_route_from_scoped_call(TSNode node, std::string_view source);

// A PHP member_call_expression: $router->get('/x', ...).
std::optional<Endpoint> php_route_from_member_call(TSNode node, std::string_view source);

// Route attributes of a PHP method_declaration; appends to record.endpoints.
void php_attribute_routes(TSNode method, std::string_view source, const std::string& method_name,
                          FileRecord& record);

// Route decorators of a Python decorated_definition; appends to record.endpoints.
void python_decorator_routes(TSNode node, std::string_view source, FileRecord& record);

// Route handlers of a Next.js route file, from the record's path (below
// `root`) and its symbols; appends to record.endpoints.
void nextjs_route_handlers(const std::filesystem::path& root, FileRecord& record);

}  // namespace tolvar::core
