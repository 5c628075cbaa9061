// The two tools that answer with JSON of their own making: the endpoints
// and the Strapi schemas of a project, in the pretty layout.
#pragma once

#include <string>

#include "base/model.h"
#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_args.h"

namespace tolvar::cli::mcp {

ToolResult tolvar_get_endpoints(const ToolEnvironment& environment, const ScanArgs& args);
ToolResult tolvar_get_schemas(const ToolEnvironment& environment, const ScanArgs& args);

// Every endpoint as {method, path, handler, file, line}: files in the scan's
// order, each file's endpoints as recorded. `file` is the stored path with
// bytes that are not Unicode replaced by U+FFFD. "[]" when there are none.
std::string endpoints_json(const core::ScanResult& scan);

// The Strapi schemas with their attributes, paths as stored. Fails with
// -32603 "path contains invalid UTF-8 characters" when a path is not Unicode.
core::Result<std::string, RpcError> schemas_json(const core::ScanResult& scan);

}  // namespace tolvar::cli::mcp
