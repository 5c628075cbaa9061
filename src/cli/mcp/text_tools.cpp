/*
 * Maps four tool calls onto one shared step. Each call scans the requested root through
 * scan_tagged, then hands the result to a renderer chosen per tool; tolvar_scan and
 * tolvar_get_conventions share the conventions renderer.
 */
#include "cli/mcp/text_tools.h"

#include <string>

#include "format/conventions.h"
#include "format/ndjson.h"
#include "format/triples.h"

namespace tolvar::cli::mcp {

namespace {

ToolResult render_scan(const TolvarServer& server, const ScanArgs& args,
                       std::string (*render)(const base::ScanResult&)) {
  base::Result<base::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  // A failed scan is passed on as the call's RpcError, and the renderer never runs.
  if (!scan) return base::fail(scan.error());
  return render(*scan);
}

}  // namespace

ToolResult tolvar_scan(const TolvarServer& server, const ScanArgs& args) {
  return render_scan(server, args, format::render_conventions);
}

ToolResult tolvar_get_conventions(const TolvarServer& server, const ScanArgs& args) {
  return render_scan(server, args, format::render_conventions);
}

ToolResult tolvar_get_ndjson(const TolvarServer& server, const ScanArgs& args) {
  return render_scan(server, args, format::render_ndjson);
}

ToolResult tolvar_get_graph(const TolvarServer& server, const ScanArgs& args) {
  return render_scan(server, args, format::render_triples);
}

}  // namespace tolvar::cli::mcp
