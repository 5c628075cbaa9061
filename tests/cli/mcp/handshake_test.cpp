/*
 * Tests the handshake helpers of the MCP server. get_info builds the server information for a
 * version, and negotiated_version picks the version to answer. advance_handshake takes a Phase and
 * one parsed message and returns the next phase, an optional reply and an optional failure text.
 * closed_during names what was awaited when input ends. A successful handshake goes from
 * AwaitInitialize to AwaitInitialized and then to Serving.
 */
#include "cli/mcp/handshake.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvar::cli::mcp {
namespace {

// The strings are compared byte for byte, so key order, spacing and the instructions text must all
// match exactly.
const std::string info_2024 =
    R"({"protocolVersion":"2024-11-05","capabilities":{"tools":{}},"serverInfo":{"name":"tolvar","version":"2.1.1"},)"
    R"("instructions":"Tolvar MCP server. Use tolvar_scan for a full project map, tolvar_get_endpoints / )"
    R"(tolvar_get_schemas for targeted data, and tolvar_get_file_context when you already know the file."})";

TEST(HandshakeTest, ServerInformation) { EXPECT_EQ(get_info("2024-11-05"), info_2024); }

TEST(HandshakeTest, AnswersTheOlderOfTheTwoVersions) {
  struct Case {
    const char* requested;
    const char* answered;
  };
  // A requested version newer than 2024-11-05, or a non-date like latest, is answered with
  // 2024-11-05. An older one is echoed back.
  const Case cases[] = {
      {"2025-06-18", "2024-11-05"}, {"2025-03-26", "2024-11-05"}, {"2024-11-05", "2024-11-05"},
      {"2024-10-07", "2024-10-07"}, {"2023-01-01", "2023-01-01"}, {"latest", "2024-11-05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(negotiated_version(c.requested), c.answered);
  }
}

TEST(HandshakeTest, StepsThroughInitializeAndInitialized) {
  HandshakeStep first = advance_handshake(
      Phase::AwaitInitialize,
      parse_message(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-10-07",)"
                    R"("capabilities":{},"clientInfo":{"name":"c","version":"1"}}})"));
  EXPECT_EQ(first.next, Phase::AwaitInitialized);
  EXPECT_FALSE(first.failure);
  // The first 31 characters are {"protocolVersion":"2024-11-05", so substr(31) starts at the
  // following comma. The client's 2024-10-07 takes their place, and the rest of the information
  // stays unchanged.
  const std::string expected_info = R"({"protocolVersion":"2024-10-07")" + info_2024.substr(31);
  // The server information is wrapped as the result, under the request's id 0.
  EXPECT_EQ(first.reply, R"({"jsonrpc":"2.0","id":0,"result":)" + expected_info + "}");

  const HandshakeStep second = advance_handshake(
      Phase::AwaitInitialized, parse_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  EXPECT_EQ(second.next, Phase::Serving);
  // The initialized message is a notification, so it gets no reply.
  EXPECT_FALSE(second.reply);
  EXPECT_FALSE(second.failure);
}

TEST(HandshakeTest, AnythingElseEndsTheServer) {
  struct Case {
    Phase phase;
    const char* line;
    const char* failure;
  };
  // While waiting for initialize, only an initialize request with an id moves on. The same method
  // sent as a notification fails, and so does a response. Each failure text gives the kind of
  // message, its method and, for requests, its id.
  const Case cases[] = {
      {Phase::AwaitInitialize, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})",
       "expect initialized request, but received: request tools/list (id 1)"},
      {Phase::AwaitInitialize, R"({"jsonrpc":"2.0","method":"initialize"})",
       "expect initialized request, but received: notification initialize"},
      {Phase::AwaitInitialize, R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
       "expect initialized request, but received: notification notifications/initialized"},
      {Phase::AwaitInitialize, R"({"jsonrpc":"2.0","id":"r","result":{}})",
       "expect initialized request, but received: response"},
      {Phase::AwaitInitialized, R"({"jsonrpc":"2.0","id":2,"method":"ping"})",
       "expect initialized notification, but received: request ping (id 2)"},
      {Phase::AwaitInitialized, R"({"jsonrpc":"2.0","id":2,"method":"initialize"})",
       "expect initialized notification, but received: request initialize (id 2)"},
      {Phase::AwaitInitialized, R"({"jsonrpc":"2.0","method":"notifications/cancelled"})",
       "expect initialized notification, but received: notification notifications/cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const HandshakeStep step = advance_handshake(c.phase, parse_message(c.line));
    EXPECT_EQ(step.failure, c.failure);
    // A failure ends the server without sending any reply.
    EXPECT_FALSE(step.reply);
  }
}

TEST(HandshakeTest, AMalformedLineIsAnsweredAndWaitedPast) {
  for (const Phase phase : {Phase::AwaitInitialize, Phase::AwaitInitialized}) {
    // A line that is not JSON keeps the phase unchanged and gets the JSON-RPC parse error -32700.
    // Its id is null because no id could be read.
    const HandshakeStep step = advance_handshake(phase, parse_message("{oops"));
    EXPECT_EQ(step.next, phase);
    EXPECT_FALSE(step.failure);
    EXPECT_EQ(step.reply, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
  }
}

TEST(HandshakeTest, EndOfInputNamesWhatWasAwaited) {
  EXPECT_EQ(closed_during(Phase::AwaitInitialize), "connection closed: initialized request");
  EXPECT_EQ(closed_during(Phase::AwaitInitialized), "connection closed: initialize notification");
}

}  // namespace
}  // namespace tolvar::cli::mcp
