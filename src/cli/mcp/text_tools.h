// The four tools whose answer is one rendered document of a fresh scan.
#pragma once

#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_args.h"

namespace tolvar::cli::mcp {

// The conventions document; tolvar_get_conventions answers the same text.
ToolResult tolvar_scan(const TolvarServer& server, const ScanArgs& args);
ToolResult tolvar_get_conventions(const TolvarServer& server, const ScanArgs& args);

// The NDJSON facts.
ToolResult tolvar_get_ndjson(const TolvarServer& server, const ScanArgs& args);

// The subject–predicate–object triples.
ToolResult tolvar_get_graph(const TolvarServer& server, const ScanArgs& args);

}  // namespace tolvar::cli::mcp
