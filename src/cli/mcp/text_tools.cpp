#include "cli/mcp/text_tools.h"

#include <string>
#include <string_view>

#include "format/conventions.h"

namespace tolvar::cli::mcp {

namespace {

ToolResult render_scan(const ToolEnvironment& environment, const ScanArgs& args,
                       std::string (*render)(const core::ScanResult&)) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(environment, args.root);
  if (!scan) return core::fail(scan.error());
  return render(*scan);
}

// Stand-in until the format library renders the machine formats.
ToolResult machine_format_missing(std::string_view format) {
  return core::fail(RpcError{internal_error_code, "the " + std::string(format) + " renderer is not available yet"});
}

}  // namespace

ToolResult tolvar_scan(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_conventions);
}

ToolResult tolvar_get_conventions(const ToolEnvironment& environment, const ScanArgs& args) {
  return render_scan(environment, args, format::render_conventions);
}

ToolResult tolvar_get_ndjson(const ToolEnvironment& environment, const ScanArgs& args) {
  (void)environment;
  (void)args;
  return machine_format_missing("NDJSON");
}

ToolResult tolvar_get_graph(const ToolEnvironment& environment, const ScanArgs& args) {
  (void)environment;
  (void)args;
  return machine_format_missing("triples");
}

}  // namespace tolvar::cli::mcp
