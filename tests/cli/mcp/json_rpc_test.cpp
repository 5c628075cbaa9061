/*
 * Checks how parse_message sorts a single input line into a request, a notification, a response or
 * a malformed line, and how result_line and error_line write replies. The local summary function
 * flattens each kind of message into one string, so each table-driven case needs only one
 * EXPECT_EQ. The cases fix the error codes: -32700 for text that is not exactly one JSON value,
 * and -32600 for a JSON value that is no valid request. They also show that only the params
 * members some answer reads are kept, and that an id comes back with its exact source text.
 */
#include "cli/mcp/json_rpc.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvar::cli::mcp {
namespace {

// The message as one comparable line: its kind and what the server uses of it.
std::string summary(const Message& message) {
  // The id is printed as its raw JSON text and params as a compact dump, so a missing params
  // prints as "null", as the first case shows.
  if (const Request* request = std::get_if<Request>(&message)) {
    return "request " + request->id.json + " " + request->method + " " +
           base::dump_json_compact(request->params);
  }
  if (const Notification* notification = std::get_if<Notification>(&message)) {
    return "notification " + notification->method;
  }
  // The summary checks nothing inside a response, so a line with a result body and a line with an
  // error body both come out as "response".
  if (std::holds_alternative<Response>(message)) return "response";
  // Any message that is none of the first three is expected to be Malformed; otherwise std::get
  // throws std::bad_variant_access and the test fails.
  const Malformed& malformed = std::get<Malformed>(message);
  return "malformed " + malformed.id.json + " " + std::to_string(malformed.error.code) + " " +
         malformed.error.message;
}

// A line that does not parse keeps no id. A parsed line that fails as a request keeps its id only
// when that id is a number or a string: "id":4 survives, while null and [1] come back as null. In
// the third case params loses "b" and keeps only "name".
TEST(JsonRpcTest, ClassifiesEachLine) {
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", "request 1 tools/list null"},
      {R"({"jsonrpc":"2.0","id":"a-1","method":"ping","params":{}})", R"(request "a-1" ping {})"},
      {R"({"jsonrpc":"2.0","id":-7,"method":"x","params":{"b":1,"name":"n"}})", R"(request -7 x {"name":"n"})"},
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
    // The trace puts the input line into any failure report, so the failing case can be found in
    // the table.
    EXPECT_EQ(summary(parse_message(c.line)), c.expected);
  }
}

// Only the members some answer reads are built; an array or object among
// them keeps its type, but its content is never built.
TEST(JsonRpcTest, BuildsOnlyWhatSomeAnswerReads) {
  // The params keep name, protocolVersion, task and arguments, and arguments keeps only root and
  // file; x, _meta and the top-level "other" are dropped. The root array and the task object keep
  // their types but come back empty. The keys print in sorted order.
  EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"n",)"
                                  R"("arguments":{"root":[1,[2]],"file":"f","x":{"y":{"z":1}}},"_meta":{"k":[3]},)"
                                  R"("task":{"ttl":1},"protocolVersion":"v"},"other":{"params":[1]}})")),
            R"(request 1 tools/call {"arguments":{"file":"f","root":[]},"name":"n","protocolVersion":"v","task":{}})");
  // A params array keeps its type, but none of its elements is built.
  EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":1,"method":"m","params":[{"name":"n"},2]})")),
            "request 1 m []");
  // still checked to its end
  EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"a":{"b":{"c":[1,}}}})")),
            "malformed null -32700 Parse error");
}

// A NUL byte must not cut a line short into a valid message.
TEST(JsonRpcTest, ALineWithANulByteIsNoMessage) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL byte and the trailing x inside the std::string; a plain char
  // pointer would end at the NUL and look like a valid request.
  const std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\0x"s;
  EXPECT_EQ(summary(parse_message(line)), "malformed null -32700 Parse error");
}

// A number holds more than a double or a 64-bit integer can: the reply
// repeats its text, not a rounded value.
TEST(JsonRpcTest, AnIdComesBackExactlyAsSent) {
  struct Case {
    const char* id;
    const char* expected;
  };
  const Case cases[] = {
      {"18446744073709551617", "18446744073709551617"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-0", "-0"},
      {"-7", "-7"},
      {"2.50", "2.50"},
      {"0.1000000000000000055511151231257827", "0.1000000000000000055511151231257827"},
      {"1E3", "1E3"},
      {"-1.5e-300", "-1.5e-300"},
      {R"("x\"y")", R"("x\"y")"},
      {R"("\u0041")", R"("A")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id(c.id);
    EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})")),
              std::string("request ") + c.expected + " ping null");
    // the id found among other members, nested ones holding an "id" of their own
    EXPECT_EQ(summary(parse_message(R"( { "method" : "x" , "params":{"id":[1,"}"]},"\u0069d" : )" + id +
                                    R"( , "jsonrpc":"2.0"} )")),
              std::string("request ") + c.expected + " x {}");
    // and under the error of a line that is no request
    EXPECT_EQ(summary(parse_message(R"({"id":)" + id + "}")),
              std::string("malformed ") + c.expected + " -32600 Invalid Request");
  }
  // of a repeated key, the last counts
  EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":"a","id":1E2,"method":"m"})")), "request 1E2 m null");
  // The reverse of the line above: whichever id comes last wins, whatever its type.
  EXPECT_EQ(summary(parse_message(R"({"jsonrpc":"2.0","id":1E2,"id":"a","method":"m"})")), R"(request "a" m null)");
}

// RequestId holds raw JSON text that is pasted in unchanged; a default RequestId is written as
// null.
TEST(JsonRpcTest, WritesRepliesOnOneLineWithTheRequestsId) {
  EXPECT_EQ(result_line(RequestId{"7"}, "{}"), R"({"jsonrpc":"2.0","id":7,"result":{}})");
  EXPECT_EQ(result_line(RequestId{R"("x\"y")"}, R"({"a":[]})"), R"({"jsonrpc":"2.0","id":"x\"y","result":{"a":[]}})");
  EXPECT_EQ(error_line(RequestId{}, RpcError{-32700, "Parse error"}),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  // The message is escaped as a JSON string, so the newline becomes \n and the backticks pass
  // through untouched.
  EXPECT_EQ(error_line(RequestId{"2.5"}, RpcError{-32602, "bad\n`x`"}),
            R"({"jsonrpc":"2.0","id":2.5,"error":{"code":-32602,"message":"bad\n`x`"}})");
}

}  // namespace
}  // namespace tolvar::cli::mcp
