// The opening of a connection: an initialize request, answered with the
// server's information, then the initialized notification. Nothing else is
// served before both have arrived.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/mcp/json_rpc.h"

namespace tolvar::cli::mcp {

// The protocol version this server speaks.
constexpr std::string_view server_protocol_version = "2024-11-05";

enum class Phase { AwaitInitialize, AwaitInitialized, Serving };

// The result of an initialize request as JSON text: protocolVersion,
// capabilities (tools only), serverInfo (name and version), instructions.
std::string get_info(std::string_view protocol_version);

// The version answered to a client asking for `requested`: the client's when
// it sorts before ours byte by byte (an older dated version), else ours.
std::string_view negotiated_version(std::string_view requested);

// What one message does to the handshake: the phase after it, the reply line
// to write, or the failure that ends the server.
struct HandshakeStep {
  Phase next = Phase::AwaitInitialize;
  std::optional<std::string> reply;
  std::optional<std::string> failure;
};

// `phase` must not be Serving. A malformed line is answered with its error
// and leaves the phase as it is.
HandshakeStep advance_handshake(Phase phase, const Message& message);

// The failure when standard input ends while the handshake waits in `phase`.
std::string closed_during(Phase phase);

}  // namespace tolvar::cli::mcp
