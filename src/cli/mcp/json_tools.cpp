#include "cli/mcp/json_tools.h"

#include <utility>

#include "base/path_text.h"
#include "format/json_snapshot.h"
#include "format/json_writer.h"

namespace tolvar::cli::mcp {

EndpointRow endpoint_row(const core::Endpoint& endpoint, const std::string& file) {
  return EndpointRow{std::string(core::to_string(endpoint.method)), endpoint.path, endpoint.handler, file,
                     endpoint.line};
}

std::vector<EndpointRow> endpoint_rows(const core::ScanResult& scan) {
  std::vector<EndpointRow> rows;
  for (const core::FileRecord& file : scan.files) {
    if (file.endpoints.empty()) continue;
    const std::string path = core::path_display(file.path);
    for (const core::Endpoint& endpoint : file.endpoints) rows.push_back(endpoint_row(endpoint, path));
  }
  return rows;
}

std::string endpoints_json(const core::ScanResult& scan) {
  format::JsonWriter out(format::JsonLayout::Pretty);
  out.begin_array();
  for (const EndpointRow& row : endpoint_rows(scan)) {
    out.element();
    out.begin_object();
    out.member("method", row.method);
    out.member("path", row.path);
    out.member("handler", row.handler);
    out.member("file", row.file);
    out.member("line", row.line);
    out.end_object();
  }
  out.end_array();
  return out.take();
}

core::Result<std::string, RpcError> schemas_json(const core::ScanResult& scan) {
  // a list with a hole in it would mislead more than no list
  core::Result<std::string> text = format::render_strapi_schemas_json(scan.strapi_schemas);
  if (!text) return core::fail(RpcError{internal_error_code, core::outermost(text.error())});
  return std::move(*text);
}

ToolResult tolvar_get_endpoints(const TolvarServer& server, const ScanArgs& args) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return core::fail(scan.error());
  return endpoints_json(*scan);
}

ToolResult tolvar_get_schemas(const TolvarServer& server, const ScanArgs& args) {
  core::Result<core::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return core::fail(scan.error());
  return schemas_json(*scan);
}

}  // namespace tolvar::cli::mcp
