/*
 * Answers the two JSON tools: each runs a fresh tagged scan of the given root through scan_tagged,
 * passes any scan failure on unchanged, and renders the endpoints or the Strapi schemas of that
 * scan.
 */
#include "cli/mcp/json_tools.h"

#include <utility>

#include "format/json_snapshot.h"

namespace tolvar::cli::mcp {

base::Result<std::string, RpcError> schemas_json(const base::ScanResult& scan) {
  // a list with a hole in it would mislead more than no list
  base::Result<std::string> text = format::render_strapi_schemas_json(scan.strapi_schemas);
  // A rendering failure reaches the client as -32603, carrying only the outermost message of the
  // error chain.
  if (!text) return base::fail(RpcError{internal_error_code, base::outermost(text.error())});
  return std::move(*text);
}

ToolResult tolvar_get_endpoints(const TolvarServer& server, const ScanArgs& args) {
  base::Result<base::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return base::fail(scan.error());
  return format::render_endpoints_json(*scan);
}

ToolResult tolvar_get_schemas(const TolvarServer& server, const ScanArgs& args) {
  base::Result<base::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return base::fail(scan.error());
  return schemas_json(*scan);
}

}  // namespace tolvar::cli::mcp
