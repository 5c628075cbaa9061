#include "core/endpoints/endpoints.h"

#include <array>
#include <string>

#include "base/utf8.h"
#include "core/syntax/nodes.h"

namespace tolvar::core {

std::optional<base::HttpMethod> http_method_from_name(std::string_view name) {
  // runs for every member call, most of them named longer than any method
  constexpr std::size_t longest = 7;
  if (name.size() > longest) return std::nullopt;
  std::array<char, longest> buffer{};
  // only A-Z fold: a non-ASCII letter never turns a name into a method
  for (std::size_t i = 0; i < name.size(); ++i) {
    buffer[i] = base::ascii_lower(name[i]);
  }
  const std::string_view folded(buffer.data(), name.size());
  if (folded == "get") return base::HttpMethod::Get;
  if (folded == "post") return base::HttpMethod::Post;
  if (folded == "put") return base::HttpMethod::Put;
  if (folded == "delete" || folded == "del") return base::HttpMethod::Delete;
  if (folded == "patch") return base::HttpMethod::Patch;
  if (folded == "options") return base::HttpMethod::Options;
  if (folded == "head") return base::HttpMethod::Head;
  if (folded == "all" || folded == "any") return base::HttpMethod::Any;
  return std::nullopt;
}

std::string normalize_route_path(std::string_view path) {
  if (path.empty()) return "/";
  if (path.front() == '/') return std::string(path);
  std::string rooted;
  rooted.reserve(path.size() + 1);
  rooted += '/';
  rooted += path;
  return rooted;
}

std::optional<base::Endpoint> js_route_from_call(TSNode call, TSNode callee, std::string_view source,
                                           const FieldIds& fields) {
  // the receiver is not looked at: app.get, router.post and this.http.get all count
  const std::optional<TSNode> property = field_child(callee, fields.property);
  if (!property) return std::nullopt;
  const std::optional<base::HttpMethod> method = http_method_from_name(node_text(*property, source));
  if (!method) return std::nullopt;

  const std::optional<TSNode> arguments = field_child(call, fields.arguments);
  if (!arguments) return std::nullopt;
  const std::optional<TSNode> first = named_child(*arguments, 0);
  if (!first) return std::nullopt;
  std::optional<std::string> path = string_literal_text(*first, source);
  // a leading ":" or "/" tells a route from a URL being fetched or a key being read
  if (!path || path->empty() || (path->front() != '/' && path->front() != ':')) return std::nullopt;

  std::optional<std::string> handler;
  const std::optional<TSNode> second = named_child(*arguments, 1);
  if (second && has_kind(*second, "identifier")) handler = std::string(node_text(*second, source));

  return base::Endpoint{.method = *method,
                  .path = std::move(*path),
                  .handler = std::move(handler),
                  .line = start_line(call),
                  .source = base::EndpointSource::JsMethodCall};
}

}  // namespace tolvar::core
