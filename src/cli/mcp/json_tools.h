// The two tools that answer with JSON: the endpoints and the Strapi schemas
// of a project, in the pretty layout.
#pragma once

#include <string>

#include "base/model.h"
#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_args.h"

namespace tolvar::cli::mcp {

ToolResult tolvar_get_endpoints(const TolvarServer& server, const ScanArgs& args);
ToolResult tolvar_get_schemas(const TolvarServer& server, const ScanArgs& args);

// The Strapi schemas with their attributes, paths as stored. Fails with
// -32603 "path contains invalid UTF-8 characters" when a path is not Unicode.
base::Result<std::string, RpcError> schemas_json(const base::ScanResult& scan);

}  // namespace tolvar::cli::mcp
