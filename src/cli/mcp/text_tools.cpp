#include "cli/mcp/text_tools.h"

#include <string>

#include "format/conventions.h"
#include "format/ndjson.h"
#include "format/triples.h"

namespace tolvar::cli::mcp {

namespace {

ToolResult render_scan(const ToolEnvironment& environment, const ScanArgs& args,
                       std::string (*render)(const core::ScanResult&)) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(environment, args.root);
  if (!scan) return core::fail(scan.error());
  return render(*scan);
}

}  // namespace

ToolResult tolvar_scan(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_conventions);
}

ToolResult tolvar_get_conventions(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_conventions);
}

ToolResult tolvar_get_ndjson(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_ndjson);
}

ToolResult tolvar_get_graph(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_triples);
}

}  // namespace tolvar::cli::mcp
