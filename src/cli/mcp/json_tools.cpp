#include "cli/mcp/json_tools.h"

#include "base/path_text.h"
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
    out.key("method");
    out.string(row.method);
    out.key("path");
    out.string(row.path);
    out.key("handler");
    out.optional_string(row.handler);
    out.key("file");
    out.string(row.file);
    out.key("line");
    out.number(row.line);
    out.end_object();
  }
  out.end_array();
  return out.take();
}

core::Result<std::string, RpcError> schemas_json(const core::ScanResult& scan) {
  format::JsonWriter out(format::JsonLayout::Pretty);
  out.begin_array();
  for (const core::StrapiSchema& schema : scan.strapi_schemas) {
    out.element();
    out.begin_object();
    out.key("path");
    out.path(schema.path);
    out.key("kind");
    out.string(schema.kind);
    out.key("singular_name");
    out.optional_string(schema.singular_name);
    out.key("plural_name");
    out.optional_string(schema.plural_name);
    out.key("display_name");
    out.optional_string(schema.display_name);
    out.key("description");
    out.optional_string(schema.description);
    out.key("attributes");
    out.begin_array();
    for (const core::StrapiAttribute& attribute : schema.attributes) {
      out.element();
      out.begin_object();
      out.key("name");
      out.string(attribute.name);
      out.key("data_type");
      out.string(attribute.data_type);
      out.key("required");
      out.boolean(attribute.required);
      out.key("relation_target");
      out.optional_string(attribute.relation_target);
      out.end_object();
    }
    out.end_array();
    out.end_object();
  }
  out.end_array();
  // a list with a hole in it would mislead more than no list
  if (out.bad_path()) return core::fail(RpcError{internal_error_code, "path contains invalid UTF-8 characters"});
  return out.take();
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
