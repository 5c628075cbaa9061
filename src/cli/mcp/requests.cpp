/*
 * Turns each line after the handshake into at most one reply. handle_line parses it, answers a
 * request through the fixed method_routes table and a malformed line with its error, and drops
 * notifications and responses. Every handler yields either result JSON text or an RpcError, which
 * handle_request wraps into a result or error line under the request's id. tools/call checks the
 * shape of its params, finds the tool by name in the server's router and wraps the tool's text
 * through tool_result_json, while the other methods answer fixed JSON text or the server
 * information.
 */
#include "cli/mcp/requests.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "cli/mcp/handshake.h"
#include "cli/mcp/tool_args.h"
#include "format/json_writer.h"

namespace tolvar::cli::mcp {

namespace {

using MethodResult = base::Result<std::string, RpcError>;
using MethodHandler = MethodResult (*)(const Request& request, const TolvarServer& server);

// Every params complaint of call_tool shares -32602 and this prefix, e.g. "invalid tools/call
// parameters: missing field `name`".
RpcError bad_call_params(std::string reason) {
  return RpcError{invalid_params_code, "invalid tools/call parameters: " + std::move(reason)};
}

// An explicit null reads as an absent member.
const nlohmann::json* present_member(const nlohmann::json& params, std::string_view key) {
  const nlohmann::json* member = base::find_member(params, key);
  return member != nullptr && !member->is_null() ? member : nullptr;
}

MethodResult call_tool(const Request& request, const TolvarServer& server) {
  if (!request.params.is_object()) {
    return base::fail(bad_call_params("invalid type: " + describe_json_type(request.params) + ", expected a map"));
  }
  // `name` is looked up with find_member, not present_member, so an explicit null name fails the
  // type check rather than the missing-field check.
  const nlohmann::json* name = base::find_member(request.params, "name");
  if (name == nullptr) return base::fail(bad_call_params("missing field `name`"));
  if (!name->is_string()) {
    return base::fail(bad_call_params("invalid type: " + describe_json_type(*name) + ", expected a string"));
  }
  const nlohmann::json* arguments = present_member(request.params, "arguments");
  if (arguments != nullptr && !arguments->is_object()) {
    return base::fail(bad_call_params("invalid type: " + describe_json_type(*arguments) + ", expected a map"));
  }

  const ToolEntry* tool = find_tool_route(server.tool_router, name->get_ref<const std::string&>());
  const bool as_task = present_member(request.params, "task") != nullptr;
  // no tool here runs as a task; a name nobody knows cannot either
  if (tool != nullptr && as_task) {
    return base::fail(RpcError{invalid_params_code, "Tool does not support task-based invocation"});
  }
  // The order of these checks picks the error: a known tool with `task` gives -32602, an unknown
  // name with `task` gives -32603, and only without `task` does an unknown name give -32602 "tool
  // not found".
  if (as_task) return base::fail(RpcError{internal_error_code, "Task processing not implemented"});
  if (tool == nullptr) return base::fail(RpcError{invalid_params_code, "tool not found"});

  // A missing or null `arguments` reaches the tool as JSON null, not as an empty object.
  ToolResult text = tool->handler(server, arguments != nullptr ? *arguments : nlohmann::json(nullptr));
  if (!text) return base::fail(std::move(text.error()));
  return tool_result_json(*text);
}

MethodResult list_tools(const Request&, const TolvarServer& server) { return tools_list_result(server.tool_router); }

// A later initialize is answered with the plain information; the version was
// settled by the handshake.
MethodResult initialize_again(const Request&, const TolvarServer&) { return get_info(server_protocol_version); }

// These results are fixed JSON text, placed as they are inside the result line.
MethodResult ping(const Request&, const TolvarServer&) { return std::string("{}"); }

MethodResult complete(const Request&, const TolvarServer&) { return std::string(R"({"completion":{"values":[]}})"); }

MethodResult list_prompts(const Request&, const TolvarServer&) { return std::string(R"({"prompts":[]})"); }

MethodResult list_resources(const Request&, const TolvarServer&) { return std::string(R"({"resources":[]})"); }

MethodResult list_resource_templates(const Request&, const TolvarServer&) {
  return std::string(R"({"resourceTemplates":[]})");
}

struct MethodRoute {
  std::string_view method;
  MethodHandler handler;
};

// Searched linearly with exact, case-sensitive comparison; a method absent here is answered with
// -32601 and its name as the message.
constexpr MethodRoute method_routes[] = {
    {"tools/call", call_tool},          {"tools/list", list_tools},
    {"initialize", initialize_again},   {"ping", ping},
    {"completion/complete", complete},  {"prompts/list", list_prompts},
    {"resources/list", list_resources}, {"resources/templates/list", list_resource_templates},
};

}  // namespace

// Builds {"content":[{"type":"text","text":<text>}],"isError":false} in the compact layout.
std::string tool_result_json(std::string_view text) {
  format::JsonWriter out(format::JsonLayout::Compact);
  out.begin_object();
  out.key("content");
  out.begin_array();
  out.element();
  out.begin_object();
  out.key("type");
  out.string("text");
  out.key("text");
  // a client's JSON reader would refuse the whole reply over one bad byte
  if (base::is_valid_utf8(text)) {
    out.string(text);
  } else {
    out.string(base::to_valid_utf8(text));
  }
  out.end_object();
  out.end_array();
  out.key("isError");
  out.boolean(false);
  out.end_object();
  return out.take();
}

std::string handle_request(const Request& request, const TolvarServer& server) {
  const auto route = std::find_if(std::begin(method_routes), std::end(method_routes),
                                  [&](const MethodRoute& r) { return r.method == request.method; });
  if (route == std::end(method_routes)) {
    return error_line(request.id, RpcError{method_not_found_code, request.method});
  }
  MethodResult result = route->handler(request, server);
  if (!result) return error_line(request.id, result.error());
  return result_line(request.id, *result);
}

std::optional<std::string> handle_line(std::string_view line, const TolvarServer& server) {
  Message message = parse_message(line);
  if (const Request* request = std::get_if<Request>(&message)) return handle_request(*request, server);
  if (const Malformed* malformed = std::get_if<Malformed>(&message)) return error_line(malformed->id, malformed->error);
  // Notifications and client responses end here with no reply.
  return std::nullopt;
}

}  // namespace tolvar::cli::mcp
