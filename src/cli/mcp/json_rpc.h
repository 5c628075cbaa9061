// JSON-RPC 2.0 as the protocol stream carries it: one JSON text per line in,
// one reply line out.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "base/adapters/json_value.h"

namespace tolvar::cli::mcp {

constexpr int parse_error_code = -32700;
constexpr int invalid_request_code = -32600;
constexpr int method_not_found_code = -32601;
constexpr int invalid_params_code = -32602;
constexpr int internal_error_code = -32603;

// The error object of a reply. No `data` is ever sent.
struct RpcError {
  int code = internal_error_code;
  std::string message;
  bool operator==(const RpcError&) const = default;
};

// A request's id as its reply repeats it: JSON text, a number exactly as the
// client wrote it (every digit past 64 bits, its sign, fraction and exponent),
// a string as compact JSON of the same text; "null" when no id could be read.
struct RequestId {
  std::string json = "null";
  bool operator==(const RequestId&) const = default;
};

// A message that expects an answer. `id` is a string or a number; `params`
// is null when the message has none, and holds only the members some answer
// reads: `name`, `arguments` (with its `root` and `file`), `task` and
// `protocolVersion`. An array anywhere in it reads as empty.
struct Request {
  RequestId id;
  std::string method;
  nlohmann::json params;
};

// A message that expects no answer.
struct Notification {
  std::string method;
};

// A client's answer to a request of ours; this server sends none, so these
// are dropped.
struct Response {};

// A line that is no JSON-RPC message: the error to answer it with, under the
// request's id when one could be read, else null.
struct Malformed {
  RequestId id;
  RpcError error;
};

using Message = std::variant<Request, Notification, Response, Malformed>;

// Reads one line (without its line end). Blank lines are not passed here.
Message parse_message(std::string_view line);

// A short rendering of a message for error texts, e.g. `request tools/list`.
std::string describe_message(const Message& message);

// The reply lines, without a line end: `result_json` is the result's JSON text.
std::string result_line(const RequestId& id, std::string_view result_json);
std::string error_line(const RequestId& id, const RpcError& error);

}  // namespace tolvar::cli::mcp
