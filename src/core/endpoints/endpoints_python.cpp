// Python routes: decorators on view functions and Django URL patterns.
#include <string>
#include <vector>

#include "core/endpoints/endpoints.h"
#include "core/syntax/nodes.h"

namespace tolvar::core {

namespace {

// Only a decorator that is a call counts. @login_required, or @app.get written without
// parentheses, has no call child and yields no route.
std::optional<TSNode> first_named_call(TSNode decorator) {
  const std::uint32_t count = ts_node_named_child_count(decorator);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_named_child(decorator, i);
    if (has_kind(child, "call")) return child;
  }
  return std::nullopt;
}

// The last name of the decorator's callee: @app.get, @api.admin.get and @get
// all give "get".
std::optional<std::string_view> decorator_callee_name(TSNode call, std::string_view source,
                                                      const FieldIds& fields) {
  const std::optional<TSNode> function = field_child(call, fields.function);
  if (!function) return std::nullopt;
  // Any other callee kind, such as a subscript or the call in @make()(), gives none.
  if (has_kind(*function, "identifier")) return node_text(*function, source);
  if (has_kind(*function, "attribute")) {
    const std::optional<TSNode> attribute = field_child(*function, fields.attribute);
    if (!attribute) return std::nullopt;
    return node_text(*attribute, source);
  }
  return std::nullopt;
}

std::optional<base::Endpoint> decorator_route(TSNode decorator, std::string_view source,
                                        const std::optional<std::string>& handler, const FieldIds& fields) {
  const std::optional<TSNode> call = first_named_call(decorator);
  if (!call) return std::nullopt;
  const std::optional<std::string_view> name = decorator_callee_name(*call, source, fields);
  if (!name) return std::nullopt;
  // "route" is not a method name, so @app.route('/x', methods=[...]) yields no endpoint. Only
  // @x.get, @x.post and the other method names do.
  const std::optional<base::HttpMethod> method = http_method_from_name(*name);
  if (!method) return std::nullopt;
  const std::optional<TSNode> arguments = field_child(*call, fields.arguments);
  if (!arguments) return std::nullopt;
  const std::optional<TSNode> first = named_child(*arguments, 0);
  if (!first) return std::nullopt;
  std::optional<std::string> path = string_literal_text(*first, source);
  // The path must be a non-empty literal starting with "/": @app.get('/items') passes, while
  // @app.get('items') and @app.get(PREFIX) do not.
  if (!path || path->empty() || path->front() != '/') return std::nullopt;
  // The line is the decorator's own start, not the function's, so two route decorators on one view
  // keep their own lines.
  return base::Endpoint{.method = *method,
                  .path = std::move(*path),
                  .handler = handler,
                  .line = start_line(decorator),
                  .source = base::EndpointSource::PythonDecorator};
}

// Patterns that look like regular expressions keep their text; plain routes
// get the leading slash that Django leaves out.
std::string django_route_path(const std::string& pattern) {
  // Examples: "" gives "/", "users/<int:id>/" gives "/users/<int:id>/", and "^users/(?P<id>\d+)/$"
  // is kept as written.
  if (pattern.empty()) return "/";
  const bool keep = pattern.front() == '^' || pattern.front() == '/' ||
                    pattern.find("\\d") != std::string::npos || pattern.find("\\w") != std::string::npos ||
                    pattern.find("(?P<") != std::string::npos;
  return keep ? pattern : "/" + pattern;
}

}  // namespace

void python_decorator_routes(TSNode node, std::string_view source, const FieldIds& fields, base::FileRecord& record) {
  std::optional<std::string> handler;
  // a decorated class has no function child: its routes have no handler
  if (const std::optional<TSNode> function = first_child_of_kind(node, "function_definition")) {
    if (const std::optional<TSNode> name = field_child(*function, fields.name)) {
      handler = std::string(node_text(*name, source));
    }
  }
  // Each decorator is tried on its own, so a view with @app.get and @app.post gives two endpoints
  // that share one handler.
  for_each_child_of_kind(node, "decorator", [&](TSNode decorator) {
    if (std::optional<base::Endpoint> endpoint = decorator_route(decorator, source, handler, fields)) {
      record.endpoints.push_back(std::move(*endpoint));
    }
  });
}

std::optional<base::Endpoint> python_route_from_call(TSNode call, std::string_view source, const FieldIds& fields) {
  // The callee is not looked at here: any call whose first argument is a string literal yields an
  // endpoint.
  const std::optional<TSNode> arguments = field_child(call, fields.arguments);
  if (!arguments) return std::nullopt;
  const std::optional<TSNode> first = named_child(*arguments, 0);
  if (!first) return std::nullopt;
  const std::optional<std::string> pattern = string_literal_text(*first, source);
  if (!pattern) return std::nullopt;

  // the view as written: views.index, views.Home.as_view(), include('shop.urls')
  std::optional<std::string> handler;
  // The second argument's source text is taken verbatim, whatever its kind; with no second
  // argument the handler stays empty.
  if (const std::optional<TSNode> second = named_child(*arguments, 1)) {
    handler = std::string(node_text(*second, source));
  }
  // The call names no method, so every pattern is given ANY.
  return base::Endpoint{.method = base::HttpMethod::Any,
                  .path = django_route_path(*pattern),
                  .handler = std::move(handler),
                  .line = start_line(call),
                  .source = base::EndpointSource::PythonUrlpatterns};
}

}  // namespace tolvar::core
