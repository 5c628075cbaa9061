#include "format/json_snapshot.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "format/json_writer.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

// Declared up front so that the array member finds every record's writer.
void write_value(JsonWriter& w, const std::string& text);
void write_value(JsonWriter& w, const core::TagSource& source);
void write_value(JsonWriter& w, const core::Tag& tag);
void write_value(JsonWriter& w, const core::InlineComment& comment);
void write_value(JsonWriter& w, const core::Reference& reference);
void write_value(JsonWriter& w, const core::Symbol& symbol);
void write_value(JsonWriter& w, const core::Endpoint& endpoint);
void write_value(JsonWriter& w, const core::FileRecord& file);
void write_value(JsonWriter& w, const core::Manifest& manifest);
void write_value(JsonWriter& w, const core::StrapiAttribute& attribute);
void write_value(JsonWriter& w, const core::StrapiSchema& schema);
void write_value(JsonWriter& w, const core::DockerStage& stage);
void write_value(JsonWriter& w, const core::ComposeService& service);
void write_value(JsonWriter& w, const core::ContainerFile& container);

// One member per call, so that each record's writer reads as its field list.
void member(JsonWriter& w, std::string_view key, std::string_view text) {
  w.key(key);
  w.string(text);
}

// Spelled out: a std::string converts as readily to an optional as to a view.
void member(JsonWriter& w, std::string_view key, const std::string& text) {
  member(w, key, std::string_view(text));
}

void member(JsonWriter& w, std::string_view key, const std::optional<std::string>& text) {
  w.key(key);
  w.optional_string(text);
}

void member(JsonWriter& w, std::string_view key, std::uint64_t number) {
  w.key(key);
  w.number(number);
}

void member(JsonWriter& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

// Named apart from `member`: a string would convert to a path as readily
// as to a string_view.
void path_member(JsonWriter& w, std::string_view key, const fs::path& path) {
  w.key(key);
  w.path(path);
}

template <typename T>
void member(JsonWriter& w, std::string_view key, const std::vector<T>& items) {
  w.key(key);
  w.begin_array();
  for (const T& item : items) {
    w.element();
    write_value(w, item);
  }
  w.end_array();
}

void write_value(JsonWriter& w, const std::string& text) { w.string(text); }

void write_value(JsonWriter& w, const core::TagSource& source) {
  if (const auto* dictionary = std::get_if<core::DictionarySource>(&source)) {
    w.begin_object();
    w.key("Dictionary");
    w.begin_object();
    member(w, "dict", dictionary->dict);
    member(w, "entry", dictionary->entry);
    w.end_object();
    w.end_object();
  } else if (const auto* heuristic = std::get_if<core::HeuristicSource>(&source)) {
    w.begin_object();
    w.key("Heuristic");
    w.begin_object();
    member(w, "rule", heuristic->rule);
    w.end_object();
    w.end_object();
  } else {
    w.string("User");
  }
}

void write_value(JsonWriter& w, const core::Tag& tag) {
  w.begin_object();
  member(w, "label", tag.label);
  w.key("source");
  write_value(w, tag.source);
  member(w, "confidence", core::to_string(tag.confidence));
  w.end_object();
}

void write_value(JsonWriter& w, const core::InlineComment& comment) {
  w.begin_object();
  member(w, "line", comment.line);
  member(w, "text", comment.text);
  member(w, "is_doc", comment.is_doc);
  w.end_object();
}

void write_value(JsonWriter& w, const core::Reference& reference) {
  w.begin_object();
  path_member(w, "from_file", reference.from_file);
  member(w, "from_symbol", reference.from_symbol);
  member(w, "line", reference.line);
  w.end_object();
}

void write_value(JsonWriter& w, const core::Symbol& symbol) {
  w.begin_object();
  member(w, "name", symbol.name);
  member(w, "kind", core::to_string(symbol.kind));
  path_member(w, "file", symbol.file);
  member(w, "line", symbol.line);
  member(w, "column", symbol.column);
  member(w, "doc_comment", symbol.doc_comment);
  member(w, "inline_comments", symbol.inline_comments);
  member(w, "references", symbol.references);
  member(w, "semantic_tags", symbol.semantic_tags);
  member(w, "confidence", core::to_string(symbol.confidence));
  w.end_object();
}

void write_value(JsonWriter& w, const core::Endpoint& endpoint) {
  w.begin_object();
  member(w, "method", core::to_string(endpoint.method));
  member(w, "path", endpoint.path);
  member(w, "handler", endpoint.handler);
  member(w, "line", endpoint.line);
  member(w, "source", core::to_string(endpoint.source));
  w.end_object();
}

void write_value(JsonWriter& w, const core::FileRecord& file) {
  w.begin_object();
  path_member(w, "path", file.path);
  member(w, "language", core::to_string(file.language));
  member(w, "symbols", file.symbols);
  member(w, "imports", file.imports);
  member(w, "semantic_tags", file.semantic_tags);
  member(w, "endpoints", file.endpoints);
  member(w, "line_count", file.line_count);
  w.end_object();
}

void write_value(JsonWriter& w, const core::Manifest& manifest) {
  w.begin_object();
  member(w, "kind", core::to_string(manifest.kind));
  path_member(w, "path", manifest.path);
  member(w, "name", manifest.name);
  member(w, "version", manifest.version);
  member(w, "dependencies", manifest.dependencies);
  member(w, "scripts", manifest.scripts);
  member(w, "framework_tags", manifest.framework_tags);
  w.end_object();
}

void write_value(JsonWriter& w, const core::StrapiAttribute& attribute) {
  w.begin_object();
  member(w, "name", attribute.name);
  member(w, "data_type", attribute.data_type);
  member(w, "required", attribute.required);
  member(w, "relation_target", attribute.relation_target);
  w.end_object();
}

void write_value(JsonWriter& w, const core::StrapiSchema& schema) {
  w.begin_object();
  path_member(w, "path", schema.path);
  member(w, "kind", schema.kind);
  member(w, "singular_name", schema.singular_name);
  member(w, "plural_name", schema.plural_name);
  member(w, "display_name", schema.display_name);
  member(w, "description", schema.description);
  member(w, "attributes", schema.attributes);
  w.end_object();
}

void write_value(JsonWriter& w, const core::DockerStage& stage) {
  w.begin_object();
  member(w, "base_image", stage.base_image);
  member(w, "name", stage.name);
  w.end_object();
}

void write_value(JsonWriter& w, const core::ComposeService& service) {
  w.begin_object();
  member(w, "name", service.name);
  member(w, "image", service.image);
  member(w, "build", service.build);
  member(w, "ports", service.ports);
  member(w, "depends_on", service.depends_on);
  member(w, "command", service.command);
  member(w, "environment", service.environment);
  member(w, "env_file", service.env_file);
  member(w, "volumes", service.volumes);
  member(w, "networks", service.networks);
  w.end_object();
}

void write_value(JsonWriter& w, const core::ContainerFile& container) {
  w.begin_object();
  member(w, "kind", core::to_string(container.kind));
  path_member(w, "path", container.path);
  member(w, "stages", container.stages);
  member(w, "exposed_ports", container.exposed_ports);
  member(w, "services", container.services);
  member(w, "tags", container.tags);
  member(w, "entrypoint", container.entrypoint);
  member(w, "cmd", container.cmd);
  member(w, "workdir", container.workdir);
  member(w, "user", container.user);
  member(w, "env_keys", container.env_keys);
  member(w, "build_args", container.build_args);
  member(w, "volumes", container.volumes);
  w.end_object();
}

}  // namespace

core::Result<std::string> render_json(const core::ScanResult& scan) {
  JsonWriter w;
  w.begin_object();
  path_member(w, "root", scan.root);
  member(w, "files", scan.files);
  member(w, "project_tags", scan.project_tags);
  member(w, "manifests", scan.manifests);
  member(w, "strapi_schemas", scan.strapi_schemas);
  member(w, "docker", scan.docker);
  w.end_object();
  if (w.bad_path()) return core::fail(core::make_error("path contains invalid UTF-8 characters"));
  return w.take();
}

}  // namespace tolvar::format
