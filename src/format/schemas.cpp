/*
 * Builds the Markdown schemas document from a scan. render_schemas first counts endpoints across
 * all files and returns nothing when there are no manifests, endpoints or Strapi schemas.
 * Otherwise it writes a title, one summary line of counts and up to three sections in a fixed
 * order. Each section calls one helper per item, which appends a level-three heading and bullet
 * lines to the shared text buffer. Project values pass through append_line, so a CR or LF inside a
 * name, path or description cannot split a bullet.
 */
#include "format/schemas.h"

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "format/join.h"
#include "format/one_line.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace {

// Separator placed between the items of the summary line under the title.
constexpr std::string_view middle_dot = " \xc2\xb7 ";

// An empty list writes nothing; otherwise the count in parentheses is items.size(), so scripts
// {build, test} give a line starting "- scripts (2): ".
void add_counted_list(std::string& text, std::string_view name, const std::vector<std::string>& items) {
  if (items.empty()) return;
  append_line(text, "- " + std::string(name) + " (" + std::to_string(items.size()) + "): " + join(items, ", "));
}

void add_manifest(std::string& text, const base::Manifest& manifest, const std::filesystem::path& root) {
  std::string label = "<unnamed>";
  if (manifest.name) label = manifest.version ? *manifest.name + "@" + *manifest.version : *manifest.name;
  text += '\n';
  append_line(text, "### " + label);
  append_line(text, "- path: `" + relative_path(manifest.path, root) + "`");
  if (!manifest.framework_tags.empty()) {
    // in the order the manifest reader found them, not sorted
    std::vector<std::string> labels;
    for (const base::Tag& tag : manifest.framework_tags) labels.push_back(tag.label);
    append_line(text, "- frameworks: " + join(labels, ", "));
  }
  add_counted_list(text, "dependencies", manifest.dependencies);
  add_counted_list(text, "scripts", manifest.scripts);
}

void add_endpoints(std::string& text, const base::FileRecord& file, const std::filesystem::path& root) {
  text += '\n';
  append_line(text, "### " + relative_path(file.path, root));
  // The caller passes only files with at least one endpoint, so every heading here has bullets
  // under it; each bullet holds the method text, the route path, the handler when known and the
  // source line after "L".
  for (const base::Endpoint& endpoint : file.endpoints) {
    std::string line = "- `";
    line += base::to_string(endpoint.method);
    line += " " + endpoint.path + "`";
    if (endpoint.handler) line += " -> `" + *endpoint.handler + "`";
    line += " (L" + std::to_string(endpoint.line) + ")";
    append_line(text, line);
  }
}

void add_strapi_schema(std::string& text, const base::StrapiSchema& schema, const std::filesystem::path& root) {
  // The heading prefers the display name, then the singular name, then "<unnamed>"; the schema
  // kind follows in italics.
  const std::string label = schema.display_name    ? *schema.display_name
                            : schema.singular_name ? *schema.singular_name
                                                   : std::string("<unnamed>");
  text += '\n';
  append_line(text, "### " + label + " _(" + schema.kind + ")_");
  append_line(text, "- path: `" + relative_path(schema.path, root) + "`");
  if (schema.singular_name) append_line(text, "- singularName: `" + *schema.singular_name + "`");
  if (schema.plural_name) append_line(text, "- pluralName: `" + *schema.plural_name + "`");
  if (schema.description) append_line(text, "- description: " + *schema.description);
  if (schema.attributes.empty()) return;
  // Written with += since it holds no project text; each attribute line goes through append_line,
  // adding "-> target" for relations and "(required)" when set.
  text += "- attributes:\n";
  for (const base::StrapiAttribute& attribute : schema.attributes) {
    std::string line = "  - `" + attribute.name + "`: " + attribute.data_type;
    if (attribute.relation_target) line += " -> " + *attribute.relation_target;
    if (attribute.required) line += " (required)";
    append_line(text, line);
  }
}

}  // namespace

std::optional<std::string> render_schemas(const base::ScanResult& scan) {
  std::size_t endpoint_count = 0;
  for (const base::FileRecord& file : scan.files) endpoint_count += file.endpoints.size();
  // Endpoints must be counted first because files can exist with none, so a non-empty scan.files
  // alone does not open the Endpoints section.
  if (scan.manifests.empty() && endpoint_count == 0 && scan.strapi_schemas.empty()) return std::nullopt;

  std::string text = "# Tolvar schemas\n";
  text += '\n';
  append_line(text, "Root: `" + base::path_display(scan.root) + "`" + std::string(middle_dot) +
                        "Manifests: " + std::to_string(scan.manifests.size()) + std::string(middle_dot) +
                        "Strapi schemas: " + std::to_string(scan.strapi_schemas.size()) + std::string(middle_dot) +
                        "Endpoints: " + std::to_string(endpoint_count));

  if (!scan.manifests.empty()) {
    text += "\n## Manifests\n";
    for (const base::Manifest& manifest : scan.manifests) add_manifest(text, manifest, scan.root);
  }
  if (endpoint_count > 0) {
    text += "\n## Endpoints\n";
    for (const base::FileRecord& file : scan.files) {
      if (!file.endpoints.empty()) add_endpoints(text, file, scan.root);
    }
  }
  if (!scan.strapi_schemas.empty()) {
    text += "\n## Strapi content types\n";
    for (const base::StrapiSchema& schema : scan.strapi_schemas) add_strapi_schema(text, schema, scan.root);
  }
  return text;
}

}  // namespace tolvar::format
