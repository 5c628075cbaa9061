// The endpoint rules that read a node's children, in the form the extractor
// calls for every call node of a file: with the field ids of the file's
// grammar, looked up once, instead of by name on each call. The forms in
// endpoints.h look the ids up themselves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "core/endpoints.h"
#include "core/field_ids.h"
#include "core/model.h"

namespace tolvar::core {

std::optional<TSNode> positional_argument(TSNode arguments, std::size_t index, const FieldIds& fields);
std::optional<TSNode> named_argument(TSNode arguments, std::string_view name, std::string_view source,
                                     const FieldIds& fields);
std::optional<Endpoint> python_route_from_call(TSNode call, std::string_view source, const FieldIds& fields);
std::optional<Endpoint> js_route_from_call(TSNode call, TSNode callee, std::string_view source,
                                           const FieldIds& fields);
std::optional<Endpoint> php_route_from_scoped_call(TSNode node, std::string_view source, const FieldIds& fields);
std::optional<Endpoint> php_route_from_member_call(TSNode node, std::string_view source, const FieldIds& fields);
void php_attribute_routes(TSNode method, std::string_view source, const std::string& method_name,
                          const FieldIds& fields, FileRecord& record);
void python_decorator_routes(TSNode node, std::string_view source, const FieldIds& fields, FileRecord& record);

}  // namespace tolvar::core
