#include "cli/mcp/json_rpc.h"

#include <optional>
#include <utility>

#include "format/json_writer.h"

namespace tolvar::cli::mcp {

namespace {

// JSON-RPC allows null ids but the protocol does not; fractions are allowed
// by both, only discouraged.
bool is_valid_id(const nlohmann::json& id) { return id.is_string() || id.is_number(); }

Malformed invalid_request(nlohmann::json id) {
  return Malformed{std::move(id), RpcError{invalid_request_code, "Invalid Request"}};
}

void begin_reply(format::JsonWriter& out, const nlohmann::json& id) {
  out.begin_object();
  out.key("jsonrpc");
  out.string("2.0");
  out.key("id");
  out.raw(core::dump_json_compact(id));
}

}  // namespace

Message parse_message(std::string_view line) {
  std::optional<nlohmann::json> value = core::parse_json_strict(line);
  if (!value) return Malformed{nullptr, RpcError{parse_error_code, "Parse error"}};
  // batches were dropped from the protocol before the version we speak
  if (!value->is_object()) return invalid_request(nullptr);

  const nlohmann::json* id = core::find_member(*value, "id");
  nlohmann::json reply_id = id != nullptr && is_valid_id(*id) ? *id : nlohmann::json(nullptr);
  if (core::string_member(*value, "jsonrpc") != "2.0") return invalid_request(std::move(reply_id));

  const nlohmann::json* method = core::find_member(*value, "method");
  if (method == nullptr) {
    const bool answers =
        core::find_member(*value, "result") != nullptr || core::find_member(*value, "error") != nullptr;
    if (answers && id != nullptr) return Response{};
    return invalid_request(std::move(reply_id));
  }
  if (!method->is_string()) return invalid_request(std::move(reply_id));
  std::string name = method->get<std::string>();

  nlohmann::json params = nullptr;
  if (const nlohmann::json* given = core::find_member(*value, "params")) {
    if (!given->is_object() && !given->is_array()) return invalid_request(std::move(reply_id));
    params = *given;
  }
  if (id == nullptr) return Notification{std::move(name)};
  if (!is_valid_id(*id)) return invalid_request(nullptr);
  return Request{*id, std::move(name), std::move(params)};
}

std::string describe_message(const Message& message) {
  if (const Request* request = std::get_if<Request>(&message)) {
    return "request " + request->method + " (id " + core::dump_json_compact(request->id) + ")";
  }
  if (const Notification* notification = std::get_if<Notification>(&message)) {
    return "notification " + notification->method;
  }
  if (std::holds_alternative<Response>(message)) return "response";
  return "malformed message";
}

std::string result_line(const nlohmann::json& id, std::string_view result_json) {
  format::JsonWriter out(format::JsonLayout::Compact);
  begin_reply(out, id);
  out.key("result");
  out.raw(result_json);
  out.end_object();
  return out.take();
}

std::string error_line(const nlohmann::json& id, const RpcError& error) {
  format::JsonWriter out(format::JsonLayout::Compact);
  begin_reply(out, id);
  out.key("error");
  out.begin_object();
  out.key("code");
  out.integer(error.code);
  out.key("message");
  out.string(error.message);
  out.end_object();
  out.end_object();
  return out.take();
}

}  // namespace tolvar::cli::mcp
