#include "cli/mcp/json_rpc.h"

#include <cassert>
#include <cstddef>
#include <optional>
#include <utility>

#include "format/json_writer.h"

namespace tolvar::cli::mcp {

namespace {

// JSON-RPC allows null ids but the protocol does not; fractions are allowed
// by both, only discouraged.
bool is_valid_id(const nlohmann::json& id) { return id.is_string() || id.is_number(); }

Malformed invalid_request(RequestId id) {
  return Malformed{std::move(id), RpcError{invalid_request_code, "Invalid Request"}};
}

void begin_reply(format::JsonWriter& out, const RequestId& id) {
  out.begin_object();
  out.key("jsonrpc");
  out.string("2.0");
  out.key("id");
  out.raw(id.json);
}

// The walk below runs over a line the parser has accepted, so it only needs
// to find where a value ends, not to check it.

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  return at;
}

// From the opening quote to past the closing one.
std::size_t skip_string(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

// From a value's first byte to past its last.
std::size_t skip_value(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  if (text[at] == '"') return skip_string(text, at);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    while (at < text.size()) {
      const char c = text[at];
      if (c == '"') {
        at = skip_string(text, at);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return at + 1;
      }
      ++at;
    }
    return at;
  }
  const std::size_t end = text.find_first_of(" \t\r\n,}]", at);
  return end == std::string_view::npos ? text.size() : end;
}

bool is_key(std::string_view token, std::string_view key) {
  if (token.find('\\') == std::string_view::npos) return token.substr(1, token.size() - 2) == key;
  const std::optional<nlohmann::json> decoded = base::parse_json_strict(token);
  return decoded && decoded->is_string() && decoded->get_ref<const std::string&>() == key;
}

// The text of the value of the object's member `key` as it stands in
// `object`; of the last such member, as the parser keeps the last of a
// repeated key.
std::string_view member_text(std::string_view object, std::string_view key) {
  std::string_view found;
  std::size_t at = skip_blanks(object, skip_blanks(object, 0) + 1);
  while (at < object.size() && object[at] == '"') {
    const std::size_t key_end = skip_string(object, at);
    const std::string_view key_token = object.substr(at, key_end - at);
    const std::size_t value_start = skip_blanks(object, skip_blanks(object, key_end) + 1);
    const std::size_t value_end = skip_value(object, value_start);
    if (is_key(key_token, key)) found = object.substr(value_start, value_end - value_start);
    at = skip_blanks(object, value_end);
    if (at >= object.size() || object[at] != ',') break;
    at = skip_blanks(object, at + 1);
  }
  return found;
}

// A number's digits as sent: the parsed value holds a double past 64 bits
// and has lost the sign of -0 and the form of 1E3.
RequestId reply_id(const nlohmann::json* id, std::string_view line) {
  if (id == nullptr || !is_valid_id(*id)) return RequestId{};
  if (id->is_string()) return RequestId{base::dump_json_compact(*id)};
  const std::string_view digits = member_text(line, "id");
  assert(!digits.empty());
  return RequestId{std::string(digits)};
}

// What some answer reads of a message; a line may carry anything else, of
// any size, and it is only checked, never built.
constexpr base::JsonPick argument_members[] = {{"root"}, {"file"}};
constexpr base::JsonPick params_members[] = {
    {"name"}, {"arguments", argument_members}, {"task"}, {"protocolVersion"}};
constexpr base::JsonPick message_members[] = {{"jsonrpc"}, {"id"},     {"method"},
                                              {"params", params_members}, {"result"}, {"error"}};

}  // namespace

Message parse_message(std::string_view line) {
  std::optional<nlohmann::json> value = base::parse_json_strict_picked(line, message_members);
  if (!value) return Malformed{RequestId{}, RpcError{parse_error_code, "Parse error"}};
  // batches were dropped from the protocol before the version we speak
  if (!value->is_object()) return invalid_request(RequestId{});

  const nlohmann::json* id = base::find_member(*value, "id");
  RequestId reply_to = reply_id(id, line);
  if (base::string_member(*value, "jsonrpc") != "2.0") return invalid_request(std::move(reply_to));

  const nlohmann::json* method = base::find_member(*value, "method");
  if (method == nullptr) {
    const bool answers =
        base::find_member(*value, "result") != nullptr || base::find_member(*value, "error") != nullptr;
    if (answers && id != nullptr) return Response{};
    return invalid_request(std::move(reply_to));
  }
  if (!method->is_string()) return invalid_request(std::move(reply_to));
  std::string name = method->get<std::string>();

  nlohmann::json params = nullptr;
  if (const auto given = value->find("params"); given != value->end()) {
    if (!given->is_object() && !given->is_array()) return invalid_request(std::move(reply_to));
    // moved, not copied: a tool's name or root may be as long as its line
    params = std::move(*given);
  }
  if (id == nullptr) return Notification{std::move(name)};
  if (!is_valid_id(*id)) return invalid_request(RequestId{});
  return Request{std::move(reply_to), std::move(name), std::move(params)};
}

std::string describe_message(const Message& message) {
  if (const Request* request = std::get_if<Request>(&message)) {
    return "request " + request->method + " (id " + request->id.json + ")";
  }
  if (const Notification* notification = std::get_if<Notification>(&message)) {
    return "notification " + notification->method;
  }
  if (std::holds_alternative<Response>(message)) return "response";
  return "malformed message";
}

std::string result_line(const RequestId& id, std::string_view result_json) {
  format::JsonWriter out(format::JsonLayout::Compact);
  begin_reply(out, id);
  out.key("result");
  out.raw(result_json);
  out.end_object();
  return out.take();
}

std::string error_line(const RequestId& id, const RpcError& error) {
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
