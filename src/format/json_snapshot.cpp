#include "format/json_snapshot.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/path_text.h"
#include "format/json_writer.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

// Declared up front so that the array member finds every record's writer.
void write_value(JsonWriter& w, const std::string& text);
void write_value(JsonWriter& w, const base::TagSource& source);
void write_value(JsonWriter& w, const base::Tag& tag);
void write_value(JsonWriter& w, const base::InlineComment& comment);
void write_value(JsonWriter& w, const base::Reference& reference);
void write_value(JsonWriter& w, const base::Symbol& symbol);
void write_value(JsonWriter& w, const base::Endpoint& endpoint);
void write_value(JsonWriter& w, const base::FileRecord& file);
void write_value(JsonWriter& w, const base::Manifest& manifest);
void write_value(JsonWriter& w, const base::StrapiAttribute& attribute);
void write_value(JsonWriter& w, const base::StrapiSchema& schema);
void write_value(JsonWriter& w, const base::DockerStage& stage);
void write_value(JsonWriter& w, const base::ComposeService& service);
void write_value(JsonWriter& w, const base::ContainerFile& container);

// An array of records, each by its own writer.
template <typename T>
void list_member(JsonWriter& w, std::string_view key, const std::vector<T>& items) {
  w.key(key);
  w.begin_array();
  for (const T& item : items) {
    w.element();
    write_value(w, item);
  }
  w.end_array();
}

void write_value(JsonWriter& w, const std::string& text) { w.string(text); }

void write_value(JsonWriter& w, const base::TagSource& source) {
  if (const auto* dictionary = std::get_if<base::DictionarySource>(&source)) {
    w.begin_object();
    w.key("Dictionary");
    w.begin_object();
    w.member("dict", dictionary->dict);
    w.member("entry", dictionary->entry);
    w.end_object();
    w.end_object();
  } else if (const auto* heuristic = std::get_if<base::HeuristicSource>(&source)) {
    w.begin_object();
    w.key("Heuristic");
    w.begin_object();
    w.member("rule", heuristic->rule);
    w.end_object();
    w.end_object();
  } else {
    w.string("User");
  }
}

void write_value(JsonWriter& w, const base::Tag& tag) {
  w.begin_object();
  w.member("label", tag.label);
  w.key("source");
  write_value(w, tag.source);
  w.member("confidence", base::to_string(tag.confidence));
  w.end_object();
}

void write_value(JsonWriter& w, const base::InlineComment& comment) {
  w.begin_object();
  w.member("line", comment.line);
  w.member("text", comment.text);
  w.member("is_doc", comment.is_doc);
  w.end_object();
}

void write_value(JsonWriter& w, const base::Reference& reference) {
  w.begin_object();
  w.path_member("from_file", reference.from_file);
  w.member("from_symbol", reference.from_symbol);
  w.member("line", reference.line);
  w.end_object();
}

void write_value(JsonWriter& w, const base::Symbol& symbol) {
  w.begin_object();
  w.member("name", symbol.name);
  w.member("kind", base::to_string(symbol.kind));
  w.path_member("file", symbol.file);
  w.member("line", symbol.line);
  w.member("column", symbol.column);
  w.member("doc_comment", symbol.doc_comment);
  list_member(w, "inline_comments", symbol.inline_comments);
  list_member(w, "references", symbol.references);
  list_member(w, "semantic_tags", symbol.semantic_tags);
  w.member("confidence", base::to_string(symbol.confidence));
  w.end_object();
}

void write_value(JsonWriter& w, const base::Endpoint& endpoint) {
  w.begin_object();
  w.member("method", base::to_string(endpoint.method));
  w.member("path", endpoint.path);
  w.member("handler", endpoint.handler);
  w.member("line", endpoint.line);
  w.member("source", base::to_string(endpoint.source));
  w.end_object();
}

void write_value(JsonWriter& w, const base::FileRecord& file) {
  w.begin_object();
  w.path_member("path", file.path);
  w.member("language", base::to_string(file.language));
  list_member(w, "symbols", file.symbols);
  list_member(w, "imports", file.imports);
  list_member(w, "semantic_tags", file.semantic_tags);
  list_member(w, "endpoints", file.endpoints);
  w.member("line_count", file.line_count);
  w.end_object();
}

void write_value(JsonWriter& w, const base::Manifest& manifest) {
  w.begin_object();
  w.member("kind", base::to_string(manifest.kind));
  w.path_member("path", manifest.path);
  w.member("name", manifest.name);
  w.member("version", manifest.version);
  list_member(w, "dependencies", manifest.dependencies);
  list_member(w, "scripts", manifest.scripts);
  list_member(w, "framework_tags", manifest.framework_tags);
  w.end_object();
}

void write_value(JsonWriter& w, const base::StrapiAttribute& attribute) {
  w.begin_object();
  w.member("name", attribute.name);
  w.member("data_type", attribute.data_type);
  w.member("required", attribute.required);
  w.member("relation_target", attribute.relation_target);
  w.end_object();
}

void write_value(JsonWriter& w, const base::StrapiSchema& schema) {
  w.begin_object();
  w.path_member("path", schema.path);
  w.member("kind", schema.kind);
  w.member("singular_name", schema.singular_name);
  w.member("plural_name", schema.plural_name);
  w.member("display_name", schema.display_name);
  w.member("description", schema.description);
  list_member(w, "attributes", schema.attributes);
  w.end_object();
}

void write_value(JsonWriter& w, const base::DockerStage& stage) {
  w.begin_object();
  w.member("base_image", stage.base_image);
  w.member("name", stage.name);
  w.end_object();
}

void write_value(JsonWriter& w, const base::ComposeService& service) {
  w.begin_object();
  w.member("name", service.name);
  w.member("image", service.image);
  w.member("build", service.build);
  list_member(w, "ports", service.ports);
  list_member(w, "depends_on", service.depends_on);
  w.member("command", service.command);
  list_member(w, "environment", service.environment);
  list_member(w, "env_file", service.env_file);
  list_member(w, "volumes", service.volumes);
  list_member(w, "networks", service.networks);
  w.end_object();
}

void write_value(JsonWriter& w, const base::ContainerFile& container) {
  w.begin_object();
  w.member("kind", base::to_string(container.kind));
  w.path_member("path", container.path);
  list_member(w, "stages", container.stages);
  list_member(w, "exposed_ports", container.exposed_ports);
  list_member(w, "services", container.services);
  list_member(w, "tags", container.tags);
  w.member("entrypoint", container.entrypoint);
  w.member("cmd", container.cmd);
  w.member("workdir", container.workdir);
  w.member("user", container.user);
  list_member(w, "env_keys", container.env_keys);
  list_member(w, "build_args", container.build_args);
  list_member(w, "volumes", container.volumes);
  w.end_object();
}

}  // namespace

namespace {

base::Result<std::string> finish(JsonWriter& w) {
  if (w.bad_path()) return base::fail(base::make_error("path contains invalid UTF-8 characters"));
  return w.take();
}

}  // namespace

base::Result<std::string> render_json(const base::ScanResult& scan) {
  JsonWriter w;
  w.begin_object();
  w.path_member("root", scan.root);
  list_member(w, "files", scan.files);
  list_member(w, "project_tags", scan.project_tags);
  list_member(w, "manifests", scan.manifests);
  list_member(w, "strapi_schemas", scan.strapi_schemas);
  list_member(w, "docker", scan.docker);
  w.end_object();
  return finish(w);
}

base::Result<std::string> render_strapi_schemas_json(const std::vector<base::StrapiSchema>& schemas) {
  JsonWriter w;
  w.begin_array();
  for (const base::StrapiSchema& schema : schemas) {
    w.element();
    write_value(w, schema);
  }
  w.end_array();
  return finish(w);
}

std::string render_endpoints_json(const base::ScanResult& scan) {
  JsonWriter w;
  w.begin_array();
  for (const base::FileRecord& file : scan.files) {
    if (file.endpoints.empty()) continue;
    const std::string path = base::path_display(file.path);
    for (const base::Endpoint& endpoint : file.endpoints) {
      w.element();
      w.begin_object();
      w.member("method", base::to_string(endpoint.method));
      w.member("path", endpoint.path);
      w.member("handler", endpoint.handler);
      w.member("file", path);
      w.member("line", endpoint.line);
      w.end_object();
    }
  }
  w.end_array();
  return w.take();
}

}  // namespace tolvar::format
