/*
 * Drives handle_line with whole JSON-RPC lines against servers built by make_server, and checks
 * either the exact reply text or std::nullopt when nothing is to be written. Two helpers build an
 * error reply for a given id and a tools/call request around raw params. The cases cover
 * tools/list against a golden file, default answers for methods the server does not serve,
 * tools/call refusals made before any tool runs, and one-pass skipping of very large unread
 * values. They also cover scan and dictionary failures reported as -32603, and the text wrapping
 * done by tool_result_json.
 */
#include "cli/mcp/requests.h"

#include <string>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/temp_project.h"

namespace tolvar::cli::mcp {
namespace {

// The message is pasted in without JSON escaping, so a case whose message holds a quote must pass
// it already escaped, as the string \".\" case below does.
std::string error_reply(int id, int code, const std::string& message) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"error":{"code":)" + std::to_string(code) +
         R"(,"message":")" + message + R"("}})";
}

// params is raw JSON text placed after "params":, so a case can pass an array, an object or broken
// JSON.
std::string call(int id, const std::string& params) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":)" + params + "}";
}

TEST(RequestsTest, ListsTheSevenToolsByName) {
  // std::nullopt gives a server without a dictionary directory, unlike the `broken` server built
  // from a dicts path further down.
  const TolvarServer server = make_server(std::nullopt);
  const std::optional<std::string> reply = handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", server);
  ASSERT_TRUE(reply);
  // The golden file is compared with a newline added after the reply.
  testing::expect_golden(*reply + "\n", "mcp/tools_list.json");
  // a cursor pages nothing: the list is always whole
  EXPECT_EQ(handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"7"}})", server), reply);
}

// Some unserved methods get an empty result of the shape the protocol expects. Every other method
// gets -32601 with the method name as the message. Names match case-sensitively, so Tools/List is
// not tools/list.
TEST(RequestsTest, AnswersTheMethodsItDoesNotServeWithDefaults) {
  struct Case {
    const char* method;
    std::string reply;  // after the id
  };
  const Case cases[] = {
      {"ping", R"("result":{})"},
      {"completion/complete", R"("result":{"completion":{"values":[]}})"},
      {"prompts/list", R"("result":{"prompts":[]})"},
      {"resources/list", R"("result":{"resources":[]})"},
      {"resources/templates/list", R"("result":{"resourceTemplates":[]})"},
      {"prompts/get", R"("error":{"code":-32601,"message":"prompts/get"})"},
      {"resources/read", R"("error":{"code":-32601,"message":"resources/read"})"},
      {"resources/subscribe", R"("error":{"code":-32601,"message":"resources/subscribe"})"},
      {"logging/setLevel", R"("error":{"code":-32601,"message":"logging/setLevel"})"},
      {"tasks/get", R"("error":{"code":-32601,"message":"tasks/get"})"},
      {"Tools/List", R"("error":{"code":-32601,"message":"Tools/List"})"},
      {"frob\tnicate", R"("error":{"code":-32601,"message":"frob\tnicate"})"},
  };
  const TolvarServer server = make_server(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The method name is written through a JSON dump, so the tab reaches the server escaped, and
    // the error message echoes it escaped the same way.
    const std::string method = base::dump_json_compact(nlohmann::json(c.method));
    EXPECT_EQ(handle_line(R"({"jsonrpc":"2.0","id":"q","method":)" + method + "}", server),
              R"({"jsonrpc":"2.0","id":"q",)" + c.reply + "}");
  }
}

// The client asks for one protocol version, yet the reply carries 2024-11-05, so the version asked
// for is not echoed.
TEST(RequestsTest, AnotherInitializeGetsThePlainInformation) {
  const TolvarServer server = make_server(std::nullopt);
  const std::optional<std::string> reply = handle_line(
      R"({"jsonrpc":"2.0","id":9,"method":"initialize","params":{"protocolVersion":"2020-01-01"}})", server);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->starts_with(R"({"jsonrpc":"2.0","id":9,"result":{"protocolVersion":"2024-11-05",)")) << *reply;
}

TEST(RequestsTest, NotificationsAndResponsesAreNeverAnswered) {
  const TolvarServer server = make_server(std::nullopt);
  // A line without an id counts as a notification, even one whose method is tools/call, and a
  // response line is never answered either.
  for (const char* line : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
                           R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"tolvar_scan"}})",
                           R"({"jsonrpc":"2.0","id":5,"result":{}})"}) {
    EXPECT_EQ(handle_line(line, server), std::nullopt) << line;
  }
}

// Unknown tool names are matched exactly: case and leading spaces count. A task with a known tool
// gives -32602, but a task with an unknown tool gives -32603, so the task is looked at before the
// tool lookup fails. Argument problems come back as "failed to deserialize parameters", and a
// params value that is no object comes back as "invalid tools/call parameters".
TEST(RequestsTest, RefusesCallsBeforeAnyToolRuns) {
  struct Case {
    std::string params;
    int code;
    std::string message;
  };
  const std::string deserialize = "failed to deserialize parameters: ";
  // roots that would fail the scan: a refused call never gets that far
  const Case cases[] = {
      {R"({"name":"tolvar_nope","arguments":{"root":"/nonexistent"}})", -32602, "tool not found"},
      {R"({"name":"TOLVAR_SCAN","arguments":{"root":"/nonexistent"}})", -32602, "tool not found"},
      {R"({"name":" tolvar_scan","arguments":{"root":"/nonexistent"}})", -32602, "tool not found"},
      {R"({"name":"tolvar_scan","arguments":{"root":"/nonexistent"},"task":{}})", -32602,
       "Tool does not support task-based invocation"},
      {R"({"name":"tolvar_get_file_context","task":{"ttl":1}})", -32602, "Tool does not support task-based invocation"},
      {R"({"name":"tolvar_nope","task":{}})", -32603, "Task processing not implemented"},
      {R"({"name":"tolvar_scan"})", -32602, deserialize + "missing field `root`"},
      {R"({"name":"tolvar_scan","arguments":null})", -32602, deserialize + "missing field `root`"},
      {R"({"name":"tolvar_get_graph","arguments":{"root":5}})", -32602,
       deserialize + "invalid type: integer `5`, expected a string"},
      {R"({"name":"tolvar_get_file_context","arguments":{}})", -32602, deserialize + "missing field `root`"},
      {R"({"name":"tolvar_get_file_context","arguments":{"root":"/nonexistent"}})", -32602,
       deserialize + "missing field `file`"},
      {R"({"name":"tolvar_get_file_context","arguments":{"file":7}})", -32602,
       deserialize + "invalid type: integer `7`, expected a string"},
      {R"({"name":"tolvar_get_file_context","arguments":{"root":".","file":"a.js\u0000/../../etc/passwd"}})", -32602,
       deserialize + "file must not contain a NUL character"},
      {R"({"name":"tolvar_get_ndjson","arguments":{"root":"p\u0000/x"}})", -32602,
       deserialize + "root must not contain a NUL character"},
      {R"({"arguments":{"root":"."}})", -32602, "invalid tools/call parameters: missing field `name`"},
      {R"({"name":3})", -32602, "invalid tools/call parameters: invalid type: integer `3`, expected a string"},
      {R"({"name":"tolvar_scan","arguments":["."]})", -32602,
       "invalid tools/call parameters: invalid type: sequence, expected a map"},
      {R"({"name":"tolvar_scan","arguments":"."})", -32602,
       R"(invalid tools/call parameters: invalid type: string \".\", expected a map)"},
      {R"(["tolvar_scan"])", -32602, "invalid tools/call parameters: invalid type: sequence, expected a map"},
  };
  const TolvarServer server = make_server(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    EXPECT_EQ(handle_line(call(4, c.params), server), error_reply(4, c.code, c.message));
  }
  // A tools/call with no params at all is read as null params.
  EXPECT_EQ(handle_line(R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})", server),
            error_reply(4, -32602, "invalid tools/call parameters: invalid type: null, expected a map"));
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  // The inputs below reach many megabytes; reserving once keeps the appends from reallocating
  // again and again.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// What no answer reads is checked and passed over, in one pass, whatever its
// shape and under any method: a line of millions of small values is answered
// as a short one is. A reading that went over a container again for each
// value it closes would take many minutes on the largest of these.
TEST(RequestsTest, UnreadValuesOfAnyShapeChangeNoAnswer) {
  const std::string objects = "[" + repeated("{},", 3'000'000) + "{}]";
  const std::string numbers = "[" + repeated("-1.5e3,123456789012345678901,", 100'000) + "0]";
  const std::string deep = repeated(R"([{"params":)", 200) + "[]" + repeated("}]", 200);
  const std::string text = '"' + repeated(R"(x\"\u00e9)", 100'000) + '"';
  const TolvarServer server = make_server(std::nullopt);
  const std::optional<std::string> tools = handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", server);
  struct Case {
    std::string line;
    std::optional<std::string> reply;
  };
  // Big values sit under params, at the top level, inside tool arguments next to a bad root, and
  // inside a notification. A top-level array still gives -32600, and a trailing comma after
  // megabytes of skipped values still gives -32700, so the skipped text is checked through to the
  // end of the line.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + objects + "}}", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + objects + "}", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"x":)" + objects + R"(,"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":)" + numbers + R"(,"d":)" + deep + "}}",
       tools},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"a":)" + text + R"(}}})", tools},
      {R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"a":)" + numbers + R"(,"b":)" + text + "}}",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"m"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tolvar_scan","arguments":{"a":)" + objects +
           R"(,"root":7,"z":)" + deep + "}}}",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"failed to deserialize parameters: invalid type: integer `7`, expected a string"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tolvar_nope","arguments":{"root":)" + deep +
           R"(},"_meta":)" + objects + "}}",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32602,"message":"tool not found"}})"},
      {R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"a":)" + objects + "}}", std::nullopt},
      {"[" + objects + "]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)" + objects + ",}",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
  };
  for (const Case& c : cases) {
    // The trace keeps only the first 100 characters, so a failure report does not print megabytes
    // of input.
    SCOPED_TRACE(c.line.substr(0, 100));
    EXPECT_EQ(handle_line(c.line, server), c.reply);
  }
}

// `text` as the inside of a JSON string: a Windows path's backslashes would
// otherwise read as escapes and spoil the whole message.
std::string json_string_body(const std::string& text) {
  const std::string quoted = base::dump_json_compact(nlohmann::json(text));
  return quoted.substr(1, quoted.size() - 2);
}

TEST(RequestsTest, ScanAndDictionaryFailuresAreInternalErrors) {
  // The unclosed bracket makes dicts/bad.yaml fail to load for any server pointed at the dicts
  // folder.
  testing::TempProject project({{"src/app.ts", "export const a = 1;\n"}, {"dicts/bad.yaml", "name: [unclosed\n"}});
  const std::string missing = json_string_body((project.root() / "missing").string());
  const TolvarServer plain = make_server(std::nullopt);
  const TolvarServer broken = make_server(project.path("dicts"));

  const std::optional<std::string> no_root =
      handle_line(call(1, R"({"name":"tolvar_scan","arguments":{"root":")" + missing + R"("}})"), plain);
  ASSERT_TRUE(no_root);
  EXPECT_TRUE(
      no_root->starts_with(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"scan failed: walk error: )"))
      << *no_root;
  // The walk error names the missing path in its escaped form.
  EXPECT_NE(no_root->find(missing), std::string::npos) << *no_root;
  // the scan comes first, so its failure wins over the broken dictionaries
  EXPECT_EQ(
      handle_line(call(1, R"({"name":"tolvar_get_endpoints","arguments":{"root":")" + missing + R"("}})"), broken),
      no_root);

  const std::string root = json_string_body(project.root().string());
  // Each of these tools loads the dictionaries after a successful scan and reports the failure as
  // -32603 with the dicts path.
  for (const char* tool : {"tolvar_scan", "tolvar_get_endpoints", "tolvar_get_schemas"}) {
    SCOPED_TRACE(tool);
    EXPECT_EQ(
        handle_line(call(2, std::string(R"({"name":")") + tool + R"(","arguments":{"root":")" + root + R"("}})"),
                    broken),
        error_reply(2, -32603, "loading dictionaries: loading dictionaries from " + json_string_body(project.path("dicts").string())));
  }
  EXPECT_EQ(
      handle_line(
          call(3, R"({"name":"tolvar_get_file_context","arguments":{"root":")" + root + R"(","file":"src/app.ts"}})"),
          broken),
      error_reply(3, -32603, "loading dictionaries: loading dictionaries from " + json_string_body(project.path("dicts").string())));

  // mended while the server runs: the next call loads it again
  project.write("dicts/bad.yaml", "name: mended\nentries: []\n");
  // Once the file is rewritten the same server succeeds, so a failed load is not kept between
  // calls. A scan of the one-file project then finds no endpoints and returns "[]".
  const std::optional<std::string> mended =
      handle_line(call(4, R"({"name":"tolvar_get_endpoints","arguments":{"root":")" + root + R"("}})"), broken);
  EXPECT_EQ(mended, R"({"jsonrpc":"2.0","id":4,"result":{"content":[{"type":"text","text":"[]"}],"isError":false}})");
}

TEST(RequestsTest, AToolResultHoldsOneTextItem) {
  // The text becomes a single content item of type text with isError false, escaped as a JSON
  // string.
  EXPECT_EQ(tool_result_json("a\"\n"), R"({"content":[{"type":"text","text":"a\"\n"}],"isError":false})");
  // a bad byte would make the client refuse the whole reply
  EXPECT_EQ(tool_result_json("x\xFFy"),
            "{\"content\":[{\"type\":\"text\",\"text\":\"x\xEF\xBF\xBDy\"}],\"isError\":false}");
}

}  // namespace
}  // namespace tolvar::cli::mcp
