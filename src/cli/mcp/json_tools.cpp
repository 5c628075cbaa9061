#include "cli/mcp/json_tools.h"

#include <utility>

#include "format/json_snapshot.h"

namespace tolvar::cli::mcp {

core::Result<std::string, RpcError> schemas_json(const core::ScanResult& scan) {
  // a list with a hole in it would mislead more than no list
  core::Result<std::string> text = format::render_strapi_schemas_json(scan.strapi_schemas);
  if (!text) return core::fail(RpcError{internal_error_code, core::outermost(text.error())});
  return std::move(*text);
}

ToolResult tolvar_get_endpoints(const TolvarServer& server, const ScanArgs& args) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return core::fail(scan.error());
  return format::render_endpoints_json(*scan);
}

ToolResult tolvar_get_schemas(const TolvarServer& server, const ScanArgs& args) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return core::fail(scan.error());
  return schemas_json(*scan);
}

}  // namespace tolvar::cli::mcp
