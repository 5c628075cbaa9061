/*
 * Builds the server's answer to initialize and steps the handshake through its three phases:
 * AwaitInitialize accepts only an initialize request, AwaitInitialized accepts only the
 * initialized notification, then Serving. A malformed line gets its error reply in either waiting
 * phase and moves nothing. Any other message yields a failure text and no reply, which ends the
 * server. The version answered is the lower, by byte comparison, of the client's request and the
 * server's own.
 */
#include "cli/mcp/handshake.h"

#include <cassert>

#include "format/json_writer.h"

namespace tolvar::cli::mcp {

namespace {

constexpr std::string_view instructions =
    "Tolvar MCP server. Use tolvar_scan for a full project map, tolvar_get_endpoints / tolvar_get_schemas for "
    "targeted data, and tolvar_get_file_context when you already know the file.";

// The returned view points into the request's params, so the request must outlive it.
std::string_view requested_version(const Request& request) {
  const nlohmann::json* version = base::find_member(request.params, "protocolVersion");
  // With no usable protocolVersion the client is answered with the server's own version.
  if (version == nullptr || !version->is_string()) return server_protocol_version;
  return version->get_ref<const std::string&>();
}

}  // namespace

// The tools capability is an empty object: it announces that tools exist, with no further options.
std::string get_info(std::string_view protocol_version) {
  format::JsonWriter out(format::JsonLayout::Compact);
  out.begin_object();
  out.key("protocolVersion");
  out.string(protocol_version);
  out.key("capabilities");
  out.begin_object();
  out.key("tools");
  out.begin_object();
  out.end_object();
  out.end_object();
  out.key("serverInfo");
  out.begin_object();
  out.key("name");
  out.string("tolvar");
  out.key("version");
  out.string(TOLVAR_VERSION);
  out.end_object();
  out.key("instructions");
  out.string(instructions);
  out.end_object();
  return out.take();
}

// Plain byte order: a request of "1" sorts before ours and is answered as sent, "abc" sorts after
// and gets ours, and an empty string sorts first and is answered empty.
std::string_view negotiated_version(std::string_view requested) {
  return requested < server_protocol_version ? requested : server_protocol_version;
}

HandshakeStep advance_handshake(Phase phase, const Message& message) {
  assert(phase != Phase::Serving);
  if (const Malformed* malformed = std::get_if<Malformed>(&message)) {
    return HandshakeStep{phase, error_line(malformed->id, malformed->error), std::nullopt};
  }
  if (phase == Phase::AwaitInitialize) {
    const Request* request = std::get_if<Request>(&message);
    // A notification, a response or a request for any other method at this point is a failure, not
    // an error reply.
    if (request == nullptr || request->method != "initialize") {
      return HandshakeStep{phase, std::nullopt,
                           "expect initialized request, but received: " + describe_message(message)};
    }
    // The reply reuses the request's id exactly as the client sent it.
    return HandshakeStep{Phase::AwaitInitialized,
                         result_line(request->id, get_info(negotiated_version(requested_version(*request)))),
                         std::nullopt};
  }
  const Notification* notification = std::get_if<Notification>(&message);
  // Even a second initialize request fails here.
  if (notification == nullptr || notification->method != "notifications/initialized") {
    return HandshakeStep{phase, std::nullopt,
                         "expect initialized notification, but received: " + describe_message(message)};
  }
  return HandshakeStep{Phase::Serving, std::nullopt, std::nullopt};
}

std::string closed_during(Phase phase) {
  return phase == Phase::AwaitInitialize ? "connection closed: initialized request"
                                         : "connection closed: initialize notification";
}

}  // namespace tolvar::cli::mcp
