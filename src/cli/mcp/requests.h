// Requests once the handshake is done: one reply each, routed by method;
// tools/call routed on by tool name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/mcp/json_rpc.h"
#include "cli/mcp/tolvar_server.h"

namespace tolvar::cli::mcp {

// The reply line to a request: its result, or -32601 with the method's name
// for a method this server does not offer.
std::string handle_request(const Request& request, const TolvarServer& server);

// One input line after the handshake: the reply line, or none for
// notifications and client responses, which are never answered.
std::optional<std::string> handle_line(std::string_view line, const TolvarServer& server);

// The result of a successful tool call: one text item, isError false.
std::string tool_result_json(std::string_view text);

}  // namespace tolvar::cli::mcp
