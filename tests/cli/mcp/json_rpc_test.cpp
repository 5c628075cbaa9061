#include "cli/mcp/json_rpc.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvar::cli::mcp {
namespace {

// The message as one comparable line: its kind and what the server uses of it.
std::string summary(const Message& message) {
  if (const Request* request = std::get_if<Request>(&message)) {
    return "request " + core::dump_json_compact(request->id) + " " + request->method + " " +
           core::dump_json_compact(request->params);
  }
  if (const Notification* notification = std::get_if<Notification>(&message)) {
    return "notification " + notification->method;
  }
  if (std::holds_alternative<Response>(message)) return "response";
  const Malformed& malformed = std::get<Malformed>(message);
  return "malformed " + core::dump_json_compact(malformed.id) + " " + std::to_string(malformed.error.code) + " " +
         malformed.error.message;
}

TEST(JsonRpcTest, ClassifiesEachLine) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "request 1 tools/list null"},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"ping","params":{}})", R"(request "a-1" ping {})"},
      {R"({"jsonrpc":"2.0","id":-7,"method":"x","params":{"b":1}})", R"(request -7 x {"b":1})"},
      {R"( {"method":"notifications/initialized","jsonrpc":"2.0"} )", "notification notifications/initialized"},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", "response"},
      {R"({"jsonrpc":"2.0","id":3,"error":{"code":1,"message":"m"}})", "response"},
      {"not json", "malformed null -32700 Parse error"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} trailing)", "malformed null -32700 Parse error"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "malformed null -32600 Invalid Request"},
      {R"("text")", "malformed null -32600 Invalid Request"},
      {R"({"id":4,"method":"ping"})", "malformed 4 -32600 Invalid Request"},
      {R"({"jsonrpc":"1.0","id":4,"method":"ping"})", "malformed 4 -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","id":4,"method":5})", "malformed 4 -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","id":4})", "malformed 4 -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "malformed null -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", "malformed null -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":"p"})", "malformed 4 -32600 Invalid Request"},
      {R"({"jsonrpc":"2.0","result":{}})", "malformed null -32600 Invalid Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(summary(parse_message(c.line)), c.expected);
  }
}

// A NUL byte must not cut a line short into a valid message.
TEST(JsonRpcTest, ALineWithANulByteIsNoMessage) {
  using namespace std::string_literals;
  const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\0x"s;
  EXPECT_EQ(summary(parse_message(line)), "malformed null -32700 Parse error");
}

TEST(JsonRpcTest, WritesRepliesOnOneLineWithTheRequestsId) {
  EXPECT_EQ(result_line(nlohmann::json(7), "{}"), R"({"jsonrpc":"2.0","id":7,"result":{}})");
  EXPECT_EQ(result_line(nlohmann::json("x\"y"), R"({"a":[]})"), R"({"jsonrpc":"2.0","id":"x\"y","result":{"a":[]}})");
  EXPECT_EQ(error_line(nlohmann::json(nullptr), RpcError{-32700, "Parse error"}),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  EXPECT_EQ(error_line(nlohmann::json(2.5), RpcError{-32602, "bad\n`x`"}),
            R"({"jsonrpc":"2.0","id":2.5,"error":{"code":-32602,"message":"bad\n`x`"}})");
}

}  // namespace
}  // namespace tolvar::cli::mcp
