// The two tools that answer with JSON of their own making: the endpoints
// and the Strapi schemas of a project, in the pretty layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/model.h"
#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_args.h"

namespace tolvar::cli::mcp {

ToolResult tolvar_get_endpoints(const TolvarServer& server, const ScanArgs& args);
ToolResult tolvar_get_schemas(const TolvarServer& server, const ScanArgs& args);

// One element of the endpoints list, written in field order.
struct EndpointRow {
  std::string method;  // upper case
  std::string path;
  std::optional<std::string> handler;
  std::string file;  // the stored path; bytes that are not Unicode become U+FFFD
  std::uint64_t line = 0;
  bool operator==(const EndpointRow&) const = default;
};

EndpointRow endpoint_row(const core::Endpoint& endpoint, const std::string& file);

// Files in the scan's order, each file's endpoints as recorded.
std::vector<EndpointRow> endpoint_rows(const core::ScanResult& scan);

// The rows as a JSON array; "[]" when there are none.
std::string endpoints_json(const core::ScanResult& scan);

// The Strapi schemas with their attributes, paths as stored. Fails with
// -32603 "path contains invalid UTF-8 characters" when a path is not Unicode.
core::Result<std::string, RpcError> schemas_json(const core::ScanResult& scan);

}  // namespace tolvar::cli::mcp
