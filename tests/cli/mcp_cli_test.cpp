#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <gtest/gtest.h>

#include "base/adapters/json_value.h"
#include "base/os.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

const std::string initialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"raw","version":"1"}}})"
    "\n";
const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                "\n";

// `text` as the inside of a JSON string: a Windows path's backslashes would
// otherwise read as escapes and spoil the whole message.
std::string json_string_body(const std::string& text) {
  const std::string quoted = base::dump_json_compact(nlohmann::json(text));
  return quoted.substr(1, quoted.size() - 2);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(McpCliTest, AFailedHandshakeEndsWithStatusOne) {
  struct Case {
    std::string input;
    std::string error;
    int replies;  // lines on standard output
  };
  const Case cases[] = {
      {"", "connection closed: initialized request", 0},
      {"\n  \n", "connection closed: initialized request", 0},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
       "\n",
       "expect initialized request, but received: request tools/list (id 1)", 0},
      {initialized, "expect initialized request, but received: notification notifications/initialized", 0},
      {initialize, "connection closed: initialize notification", 1},
      {initialize + R"({"jsonrpc":"2.0","id":1,"method":"ping"})" + "\n",
       "expect initialized notification, but received: request ping (id 1)", 1},
      // a line that is no message is answered, and the handshake still waits
      {"{bad json\n", "connection closed: initialized request", 1},
  };
  TempProject project;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const RunResult run = run_tolvar_with_input({"mcp"}, project.root(), c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: " + c.error + "\n");
    EXPECT_EQ(lines_of(run.out).size(), static_cast<std::size_t>(c.replies)) << run.out;
  }
}

TEST(McpCliTest, AnInitializeAnswerThatCannotBeWrittenEndsTheServer) {
  // Windows has no device that refuses every write with "disk full"
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "needs /dev/full";
  TempProject project;
  project.write("in", initialize + initialized);
  const RunResult run = run_shell(std::string("'") + TOLVAR_BINARY + "' mcp <in >/dev/full", project.root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: Send message error No space left on device, when sending initialize response\n");
}

// Every call sent before the input ends is answered, once, under its own id,
// and standard output holds nothing but these replies: the skip warnings of
// the scans go to standard error.
TEST(McpCliTest, AnswersEveryRequestBeforeExiting) {
  TempProject project({
      {"app/main.py", "@app.get(\"/items\")\ndef items():\n    pass\n"},
      {"web/index.ts", "export function start() {}\n"},
      {"web/broken.ts", "export const x = '\xFF';\n"},
  });
  std::string input = initialize + initialized;
  const std::string root = project.root().string();
  const int calls = 24;
  for (int id = 1; id <= calls; ++id) {
    const char* tool = id % 3 == 0 ? "tolvar_get_endpoints" : id % 3 == 1 ? "tolvar_scan" : "tolvar_get_schemas";
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool +
             R"(","arguments":{"root":")" + json_string_body(root) + "\"}}}\r\n";
  }
  input += "not json\n";
  input += R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})"
           "\n";
  input += R"({"jsonrpc":"2.0","id":"last","method":"ping"})";  // no line end before the input ends

  const RunResult run = run_tolvar_with_input({"mcp"}, project.root(), input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("tolvar: skip " + root + native_separators("/web/broken.ts") + ": ")) << run.err;
  const std::vector<std::string> replies = lines_of(run.out);
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(calls + 3)) << run.out;
  EXPECT_TRUE(replies[0].starts_with(R"({"jsonrpc":"2.0","id":0,"result":{"protocolVersion":"2024-11-05",)"));

  std::multiset<std::string> ids;
  for (const std::string& reply : replies) {
    std::optional<nlohmann::json> value = base::parse_json_strict(reply);
    ASSERT_TRUE(value) << reply;
    ids.insert(base::dump_json_compact((*value)["id"]));
    if ((*value)["id"].is_number_integer() && (*value)["id"].get<int>() > 0) {
      EXPECT_FALSE((*value)["result"]["isError"].get<bool>()) << reply;
    }
  }
  std::multiset<std::string> expected{"0", "null", "\"last\""};
  for (int id = 1; id <= calls; ++id) expected.insert(std::to_string(id));
  EXPECT_EQ(ids, expected);
}

// Ids past what a 64-bit integer or a double holds, with a sign, a fraction
// or an exponent: the client matches the reply by the text it sent.
TEST(McpCliTest, RepliesCarryTheIdAsSent) {
  const std::vector<std::string> ids = {"18446744073709551617", "-18446744073709551617", "-0", "1.50", "1e-7", "1E21"};
  std::string input = initialize + initialized;
  for (const std::string& id : ids) input += R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"ping"})" + "\n";
  TempProject project;
  const RunResult run = run_tolvar_with_input({"mcp"}, project.root(), input);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), ids.size() + 1) << run.out;
  // after the initialize answer, in the order the calls finish
  const std::multiset<std::string> replies(lines.begin() + 1, lines.end());
  std::multiset<std::string> expected;
  for (const std::string& id : ids) expected.insert(R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})");
  EXPECT_EQ(replies, expected);
}

#ifndef _WIN32
void write_all(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    ASSERT_GT(wrote, 0);
    done += static_cast<std::size_t>(wrote);
  }
}

// The test's ends of a running `tolvar mcp`.
struct ServerEnds {
  pid_t pid = -1;
  int in = -1;      // the server's standard input
  int out = -1;     // its standard output
  int errors = -1;  // its standard error
};

// Starts `tolvar mcp` in `dir`, its input and output on pipes, or on socket
// pairs as Node.js clients make them; its standard error on a pipe. The
// test's ends are kept from the server, so that closing them closes them.
ServerEnds start_mcp_server(const std::filesystem::path& dir, bool sockets) {
  int in[2];
  int out[2];
  int errors[2];
  if (sockets) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return {};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0) return {};
  } else if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    return {};
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(errors[1], STDERR_FILENO);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::execl(TOLVAR_BINARY, TOLVAR_BINARY, "mcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(errors[1]);
  return ServerEnds{pid, in[1], out[0], errors[0]};
}

std::string read_line(int fd) {
  std::string line;
  for (char c = 0; c != '\n' && ::read(fd, &c, 1) == 1;) line += c;
  return line;
}

struct ServerExit {
  int status = -1;
  std::string errors;
};

// Standard error until the server ends, and its exit status; none, and the
// server killed, when it has not ended within `limit`.
std::optional<ServerExit> wait_for_exit(const ServerEnds& server, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  ServerExit ended;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{server.errors, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
      ::kill(server.pid, SIGKILL);
      ::waitpid(server.pid, nullptr, 0);
      ::close(server.errors);
      return std::nullopt;
    }
    char block[4096];
    const ssize_t got = ::read(server.errors, block, sizeof block);
    if (got <= 0) break;
    ended.errors.append(block, static_cast<std::size_t>(got));
  }
  ::close(server.errors);
  int status = 0;
  if (::waitpid(server.pid, &status, 0) != server.pid || !WIFEXITED(status)) return std::nullopt;
  ended.status = WEXITSTATUS(status);
  return ended;
}

std::string scan_calls(int count) {
  std::string input;
  for (int id = 1; id <= count; ++id) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"tolvar_scan","arguments":{"root":"."}}})" + "\n";
  }
  return input;
}

// A client that closes its end after the handshake: the calls it queued are
// not worked for, and the server ends as it does when its input ends.
TEST(McpCliTest, AClientThatHasGoneIsNotWorkedFor) {
  // every scan of this project says so on standard error, once
  TempProject project({{"web/broken.ts", "export const x = '\xFF';\n"}});
  const ServerEnds server = start_mcp_server(project.root(), false);
  ASSERT_GT(server.pid, 0);
  write_all(server.in, initialize + initialized);
  const std::string first = read_line(server.out);
  EXPECT_TRUE(first.starts_with(R"({"jsonrpc":"2.0","id":0,"result":)")) << first;
  ::close(server.out);  // the client stops listening
  write_all(server.in, scan_calls(200));
  ::close(server.in);

  const std::optional<ServerExit> ended = wait_for_exit(server, std::chrono::seconds(120));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->status, 0) << ended->errors;
  // at most the calls running when the client was found gone: one per worker
  EXPECT_LE(lines_of(ended->errors).size(), base::usable_processor_count()) << ended->errors;
}

// A client that closes both ends while scans run for it: they stop at their
// next file rather than run to their end, and the server ends. Each scan
// that ran to its end would say so on standard error.
TEST(McpCliTest, ScansStopWhenTheClientHasGone) {
  TempProject project;
  for (int dir = 0; dir < 100; ++dir) {
    for (int file = 0; file < 100; ++file) {
      project.write("src/d" + std::to_string(dir) + "/f" + std::to_string(file) + ".ts",
                    "export function f" + std::to_string(file) + "(a: number) { return a + 1; }\n");
    }
  }
  project.write("web/broken.ts", "export const x = '\xFF';\n");
  struct Case {
    bool sockets;
    bool output_first;  // else the input: a client that may still read
  };
  for (const Case c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(std::string(c.sockets ? "socket pairs" : "pipes") + (c.output_first ? ", output first" : ", input first"));
    const ServerEnds server = start_mcp_server(project.root(), c.sockets);
    ASSERT_GT(server.pid, 0);
    write_all(server.in, initialize + initialized);
    const std::string first = read_line(server.out);
    EXPECT_TRUE(first.starts_with(R"({"jsonrpc":"2.0","id":0,"result":)")) << first;
    write_all(server.in, scan_calls(200));
    ::close(c.output_first ? server.out : server.in);
    ::close(c.output_first ? server.in : server.out);

    // far longer than a stopped server takes, even on a slow machine
    const std::optional<ServerExit> ended = wait_for_exit(server, std::chrono::seconds(120));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, 0) << ended->errors;
    EXPECT_EQ(ended->errors, "");
  }
}

// A launcher that closes standard error: the copy of standard output the
// replies go through must not take its number, or the skip lines of the scans
// would reach the client among them.
TEST(McpCliTest, OnlyRepliesReachStandardOutputWhenStandardErrorIsClosed) {
  TempProject project({{"web/broken.ts", "export const x = '\xFF';\n"}});
  project.write("in", initialize + initialized + scan_calls(2));
  const RunResult run = run_shell(std::string("'") + TOLVAR_BINARY + "' mcp <in 2>&-", project.root());
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> replies = lines_of(run.out);
  ASSERT_EQ(replies.size(), 3u) << run.out;
  for (const std::string& reply : replies) EXPECT_TRUE(base::parse_json_strict(reply)) << reply;
}
#endif

TEST(McpCliTest, ARelativeRootIsTheServersWorkingDirectory) {
  TempProject project({{"src/routes.py", "@app.get(\"/r\")\ndef r():\n    pass\n"}});
  const std::string input = initialize + initialized +
                            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tolvar_get_endpoints",)"
                            R"("arguments":{"root":"."}}})"
                            "\n";
  const RunResult run = run_tolvar_with_input({"mcp"}, project.root(), input);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> replies = lines_of(run.out);
  ASSERT_EQ(replies.size(), 2u) << run.out;
  // the file as stored, inside the tool's JSON text, inside the reply
  const std::string file = json_string_body(json_string_body(native_separators("./src/routes.py")));
  EXPECT_EQ(
      replies[1],
      R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"[\n  {\n    \"method\": \"GET\",\n)"
      R"(    \"path\": \"/r\",\n    \"handler\": \"r\",\n    \"file\": \")" +
          file + R"(\",\n    \"line\": 1\n  }\n]"}],)"
                 R"("isError":false}})");
}

}  // namespace
}  // namespace tolvar::testing
