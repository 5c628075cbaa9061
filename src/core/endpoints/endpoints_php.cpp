// PHP routes: Route::get(...) and $router->get(...) calls, and #[Route(...)]
// attributes on controller methods.
#include <string>
#include <vector>

#include "core/endpoints/endpoints.h"
#include "core/syntax/nodes.h"

namespace tolvar::core {

namespace {

// Keeps the text after the last backslash, so "App\Http\Controllers\UserController" gives
// "UserController"; text without a backslash comes back whole.
std::string_view after_last_backslash(std::string_view text) {
  const std::size_t cut = text.rfind('\\');
  return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

// An argument's value is its last named child: after the name of a named
// argument, and after nothing else in a positional one.
std::optional<TSNode> argument_value(TSNode argument) {
  const std::uint32_t count = ts_node_named_child_count(argument);
  // An argument with no named child has no value, and the caller gets none rather than some other
  // argument's value.
  if (count == 0) return std::nullopt;
  return ts_node_named_child(argument, count - 1);
}

// Reads the quoted text of an array element. It gives none when the element has no named child,
// and also when string_literal_text rejects that child.
std::optional<std::string> string_of_first_named_child(TSNode node, std::string_view source) {
  const std::optional<TSNode> first = named_child(node, 0);
  if (!first) return std::nullopt;
  return string_literal_text(*first, source);
}

// [Controller::class, 'method'] gives "Controller@method"; the namespace of
// the class is left out so that both spellings of one controller agree.
std::optional<std::string> array_handler_text(TSNode array, std::string_view source) {
  const std::vector<TSNode> elements = children_of_kind(array, "array_element_initializer");
  // An empty array, or a first element that is not X::class (such as [$this, 'show']), gives no
  // handler.
  if (elements.empty()) return std::nullopt;
  const std::optional<TSNode> class_access = named_child(elements[0], 0);
  if (!class_access || !has_kind(*class_access, "class_constant_access_expression")) return std::nullopt;
  const std::optional<TSNode> class_name = named_child(*class_access, 0);
  if (!class_name) return std::nullopt;
  std::string handler(after_last_backslash(node_text(*class_name, source)));
  // A second element that is not a string literal is ignored, so the handler is just "Class". For
  // example, [\App\Http\UserController::class, 'show'] gives "UserController@show".
  if (elements.size() >= 2) {
    if (const std::optional<std::string> method = string_of_first_named_child(elements[1], source)) {
      handler += "@" + *method;
    }
  }
  return handler;
}

// The route's method, path and handler, shared by the static and the member
// call forms; `plain_route_only` demands a path that starts with "/".
std::optional<base::Endpoint> route_call(TSNode call, std::string_view source, bool plain_route_only,
                                   const FieldIds& fields) {
  // The name field is the called method, as in get of Route::get. Names such as resource or match
  // are not HTTP methods, so those calls give none.
  const std::optional<TSNode> name = field_child(call, fields.name);
  if (!name) return std::nullopt;
  const std::optional<base::HttpMethod> method = http_method_from_name(node_text(*name, source));
  if (!method) return std::nullopt;
  const std::optional<TSNode> arguments = field_child(call, fields.arguments);
  if (!arguments) return std::nullopt;
  const std::optional<TSNode> path_node = positional_argument(*arguments, 0, fields);
  if (!path_node) return std::nullopt;
  const std::optional<std::string> path = string_literal_text(*path_node, source);
  if (!path) return std::nullopt;
  // Only the member form is strict here. Route::get('users', ...) passes and becomes "/users"
  // through normalize_route_path, while $router->get('users', ...) is dropped.
  if (plain_route_only && (path->empty() || path->front() != '/')) return std::nullopt;

  std::optional<std::string> handler;
  // A missing handler, or one that php_handler_text cannot read (a closure), leaves the handler
  // empty but still yields the endpoint.
  if (const std::optional<TSNode> handler_node = positional_argument(*arguments, 1, fields)) {
    handler = php_handler_text(*handler_node, source);
  }
  return base::Endpoint{.method = *method,
                  .path = normalize_route_path(*path),
                  .handler = std::move(handler),
                  .line = start_line(call),
                  .source = base::EndpointSource::PhpRoute};
}

std::vector<base::HttpMethod> attribute_methods(TSNode arguments, std::string_view source, const FieldIds& fields) {
  std::vector<base::HttpMethod> methods;
  // Each recognised name is kept, duplicates included: methods: ['GET', 'get'] gives Get twice,
  // and so two endpoints. Unknown names are skipped.
  const std::optional<TSNode> list = named_argument(arguments, "methods", source, fields);
  if (list && has_kind(*list, "array_creation_expression")) {
    for_each_child_of_kind(*list, "array_element_initializer", [&](TSNode element) {
      const std::optional<std::string> name = string_of_first_named_child(element, source);
      if (!name) return;
      if (const std::optional<base::HttpMethod> method = http_method_from_name(*name)) methods.push_back(*method);
    });
  }
  // With no methods argument, a methods value that is not an array, or no name recognised, the
  // route answers ANY.
  if (methods.empty()) methods.push_back(base::HttpMethod::Any);
  return methods;
}

void attribute_routes(TSNode attribute, std::string_view source, const std::string& handler,
                      const FieldIds& fields, base::FileRecord& record) {
  const std::optional<TSNode> name = named_child(attribute, 0);
  // Both #[Route] and a namespaced #[Symfony\Component\Routing\Attribute\Route] match, because
  // only the text after the last backslash is compared; #[MyRoute] does not match.
  if (!name || !(has_kind(*name, "name") || has_kind(*name, "qualified_name"))) return;
  if (after_last_backslash(node_text(*name, source)) != "Route") return;
  // An attribute written without parentheses has no parameters node and yields nothing.
  const std::optional<TSNode> arguments = field_child(attribute, fields.parameters);
  if (!arguments) return;
  // a positional first argument decides alone, even when it is no string
  // (an array of localised paths): the named path is only its stand-in
  std::optional<TSNode> path_node = positional_argument(*arguments, 0, fields);
  if (!path_node) path_node = named_argument(*arguments, "path", source, fields);
  if (!path_node) return;
  const std::optional<std::string> path = string_literal_text(*path_node, source);
  // When the chosen path node is not a string literal (an array, a constant), the attribute yields
  // nothing; the named path is not tried in its place.
  if (!path) return;
  const std::string route = normalize_route_path(*path);
  // One endpoint per method, all sharing the attribute's line, the route and the method's name as
  // handler.
  for (const base::HttpMethod method : attribute_methods(*arguments, source, fields)) {
    record.endpoints.push_back(base::Endpoint{.method = method,
                                        .path = route,
                                        .handler = handler,
                                        .line = start_line(attribute),
                                        .source = base::EndpointSource::PhpAttributeRoute});
  }
}

}  // namespace

// Counts only arguments without a name label. For (name: 'a', 'b', 'c'), index 0 gives 'b' and
// index 1 gives 'c'.
std::optional<TSNode> positional_argument(TSNode arguments, std::size_t index, const FieldIds& fields) {
  std::size_t seen = 0;
  const std::uint32_t count = ts_node_child_count(arguments);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(arguments, i);
    if (!has_kind(child, "argument") || field_child(child, fields.name)) continue;
    if (seen == index) return argument_value(child);
    ++seen;
  }
  return std::nullopt;
}

// The first argument labelled `name` wins, and any later ones with the same label are ignored.
std::optional<TSNode> named_argument(TSNode arguments, std::string_view name, std::string_view source,
                                     const FieldIds& fields) {
  const std::uint32_t count = ts_node_child_count(arguments);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(arguments, i);
    if (!has_kind(child, "argument")) continue;
    const std::optional<TSNode> label = field_child(child, fields.name);
    if (label && node_text(*label, source) == name) return argument_value(child);
  }
  return std::nullopt;
}

std::optional<std::string> php_handler_text(TSNode node, std::string_view source) {
  // Both single-quoted and double-quoted (encapsed) strings are read through string_literal_text.
  if (has_kind(node, "string") || has_kind(node, "encapsed_string")) {
    return string_literal_text(node, source);
  }
  if (has_kind(node, "array_creation_expression")) return array_handler_text(node, source);
  return std::nullopt;
}

std::optional<base::Endpoint> php_route_from_scoped_call(TSNode node, std::string_view source, const FieldIds& fields) {
  // the router's short name only: a qualified scope (\Route, App\Route) names
  // a class of its own
  const std::optional<TSNode> scope = field_child(node, fields.scope);
  if (!scope) return std::nullopt;
  const std::string_view scope_text = node_text(*scope, source);
  // The scope text must match exactly, so \Route and App\Route fall through to none.
  if (scope_text != "Route" && scope_text != "Router") return std::nullopt;
  return route_call(node, source, false, fields);
}

// Example: $router->get('/users', ...) gives GET /users, while $cache->get('key') gives none
// because 'key' has no leading "/".
std::optional<base::Endpoint> php_route_from_member_call(TSNode node, std::string_view source, const FieldIds& fields) {
  // any receiver counts, so the path must look like a route to be believed
  return route_call(node, source, true, fields);
}

// Walks attribute_list, then attribute_group, then attribute, in source order. Each Route
// attribute may append several endpoints, all with method_name as their handler.
void php_attribute_routes(TSNode method, std::string_view source, const std::string& method_name,
                          const FieldIds& fields, base::FileRecord& record) {
  for_each_child_of_kind(method, "attribute_list", [&](TSNode list) {
    for_each_child_of_kind(list, "attribute_group", [&](TSNode group) {
      for_each_child_of_kind(group, "attribute", [&](TSNode attribute) {
        attribute_routes(attribute, source, method_name, fields, record);
      });
    });
  });
}

}  // namespace tolvar::core
