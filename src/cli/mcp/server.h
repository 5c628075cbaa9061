// The server once the handshake is done: one reply per request, routed by
// method; tools/call routed on by tool name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/mcp/json_rpc.h"
#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_table.h"

namespace tolvar::cli::mcp {

// Built once at start and only read afterwards, by any number of calls at once.
struct McpServer {
  std::vector<ToolEntry> tools;
  ToolEnvironment environment;
};

McpServer make_server(std::optional<std::filesystem::path> dict_dir);

// The reply line to a request: its result, or -32601 with the method's name
// for a method this server does not offer.
std::string answer_request(const Request& request, const McpServer& server);

// One input line after the handshake: the reply line, or none for
// notifications and client responses, which are never answered.
std::optional<std::string> handle_line(std::string_view line, const McpServer& server);

// The result of a successful tool call: one text item, isError false.
std::string tool_result_json(std::string_view text);

}  // namespace tolvar::cli::mcp
