#include "format/ndjson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "format/file_paths.h"
#include "format/json_writer.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t initial_capacity = 8192;

// Every line but "proj" lists its keys in byte order, so the members below
// are written in that order by hand: a reader may rely on it.

void member(JsonWriter& w, std::string_view key, std::string_view text) {
  w.key(key);
  w.string(text);
}

// Spelled out: a std::string converts as readily to an optional as to a view.
void member(JsonWriter& w, std::string_view key, const std::string& text) { member(w, key, std::string_view(text)); }

void member(JsonWriter& w, std::string_view key, const char* text) { member(w, key, std::string_view(text)); }

void member(JsonWriter& w, std::string_view key, const std::optional<std::string>& text) {
  w.key(key);
  w.optional_string(text);
}

void member(JsonWriter& w, std::string_view key, std::uint64_t number) {
  w.key(key);
  w.number(number);
}

// A vector in stored order or a label set in byte order.
template <typename Items>
void list_member(JsonWriter& w, std::string_view key, const Items& items) {
  w.key(key);
  w.begin_array();
  for (const std::string& item : items) {
    w.element();
    w.string(item);
  }
  w.end_array();
}

void end_line(std::string& out, JsonWriter& w) {
  out += w.take();
  out += '\n';
}

std::string make_id(char letter, std::size_t index) { return letter + std::to_string(index); }

void write_proj(std::string& out, const core::ScanResult& scan) {
  std::uint64_t symbols = 0;
  std::uint64_t references = 0;
  std::uint64_t endpoints = 0;
  for (const core::FileRecord& file : scan.files) {
    symbols += file.symbols.size();
    endpoints += file.endpoints.size();
    for (const core::Symbol& symbol : file.symbols) references += symbol.references.size();
  }
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  member(w, "k", "proj");
  member(w, "root", core::path_display(scan.root));
  member(w, "files", scan.files.size());
  member(w, "symbols", symbols);
  member(w, "references", references);
  member(w, "endpoints", endpoints);
  member(w, "schemas", scan.strapi_schemas.size());
  member(w, "containers", scan.docker.size());
  list_member(w, "frameworks", project_framework_labels(scan.manifests));
  w.end_object();
  end_line(out, w);
}

void write_manifest(std::string& out, std::size_t index, const core::Manifest& manifest, const fs::path& root) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  list_member(w, "deps", manifest.dependencies);
  list_member(w, "fw", tag_labels(manifest.framework_tags));
  member(w, "id", make_id('m', index));
  member(w, "k", "man");
  member(w, "kind", manifest_kind_name(manifest.kind));
  member(w, "name", manifest.name);
  member(w, "p", relative_path(manifest.path, root));
  list_member(w, "scripts", manifest.scripts);
  member(w, "v", manifest.version);
  w.end_object();
  end_line(out, w);
}

void write_file(std::string& out, const std::string& id, const core::FileRecord& file, const std::string& path) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  member(w, "id", id);
  list_member(w, "imp", file.imports);
  member(w, "k", "file");
  member(w, "lang", language_name(file.language));
  member(w, "loc", file.line_count);
  member(w, "p", path);
  list_member(w, "tags", tag_labels(file.semantic_tags));
  w.end_object();
  end_line(out, w);
}

void write_symbol(std::string& out, const std::string& id, const std::string& file_id, const core::Symbol& symbol) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  member(w, "col", symbol.column);
  member(w, "doc", symbol.doc_comment);
  member(w, "fid", file_id);
  member(w, "id", id);
  member(w, "k", "sym");
  member(w, "l", symbol.line);
  member(w, "n", symbol.name);
  member(w, "t", kind_abbreviation(symbol.kind));
  list_member(w, "tags", tag_labels(symbol.semantic_tags));
  w.end_object();
  end_line(out, w);
}

void write_reference(std::string& out, const std::string& symbol_id, const core::Reference& reference,
                     const std::string& from) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  member(w, "from", from);
  member(w, "k", "ref");
  member(w, "l", reference.line);
  member(w, "to", symbol_id);
  w.end_object();
  end_line(out, w);
}

void write_endpoint(std::string& out, const std::string& file_id, const core::Endpoint& endpoint) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  member(w, "fid", file_id);
  member(w, "h", endpoint.handler);
  member(w, "k", "ep");
  member(w, "l", endpoint.line);
  member(w, "method", http_method_name(endpoint.method));
  member(w, "path", endpoint.path);
  member(w, "src", endpoint_source_name(endpoint.source));
  w.end_object();
  end_line(out, w);
}

// "rel:" and the target for a relation, else the data type; "!" when required.
std::string attribute_type(const core::StrapiAttribute& attribute) {
  std::string text = attribute.relation_target ? "rel:" + *attribute.relation_target : attribute.data_type;
  if (attribute.required) text += '!';
  return text;
}

void write_schema(std::string& out, const core::StrapiSchema& schema) {
  // an object holds each key once and in byte order: a later attribute of
  // the same name replaces the earlier one
  std::map<std::string_view, std::string> attributes;
  for (const core::StrapiAttribute& attribute : schema.attributes) {
    attributes[attribute.name] = attribute_type(attribute);
  }
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.key("attrs");
  w.begin_object();
  for (const auto& [name, type] : attributes) member(w, name, type);
  w.end_object();
  member(w, "display", schema.display_name);
  member(w, "k", "sch");
  member(w, "kind", schema.kind);
  member(w, "name", schema.singular_name ? *schema.singular_name : std::string("unnamed"));
  w.end_object();
  end_line(out, w);
}

void write_service(JsonWriter& w, const core::ComposeService& service) {
  w.begin_object();
  member(w, "build", service.build);
  member(w, "cmd", service.command);
  list_member(w, "depends_on", service.depends_on);
  list_member(w, "env", service.environment);
  list_member(w, "env_file", service.env_file);
  member(w, "image", service.image);
  member(w, "name", service.name);
  list_member(w, "networks", service.networks);
  list_member(w, "ports", service.ports);
  list_member(w, "volumes", service.volumes);
  w.end_object();
}

}  // namespace

void ndjson_container_record(std::string& out, std::size_t index, const core::ContainerFile& container,
                             const fs::path& root) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  list_member(w, "args", container.build_args);
  member(w, "cmd", container.cmd);
  member(w, "entrypoint", container.entrypoint);
  list_member(w, "env", container.env_keys);
  member(w, "id", make_id('d', index));
  member(w, "k", "dock");
  member(w, "kind", container_kind_name(container.kind));
  member(w, "p", relative_path(container.path, root));
  list_member(w, "ports", container.exposed_ports);
  w.key("services");
  w.begin_array();
  for (const core::ComposeService& service : container.services) {
    w.element();
    write_service(w, service);
  }
  w.end_array();
  w.key("stages");
  w.begin_array();
  for (const core::DockerStage& stage : container.stages) {
    w.element();
    w.begin_object();
    member(w, "as", stage.name);
    member(w, "base", stage.base_image);
    w.end_object();
  }
  w.end_array();
  list_member(w, "tags", tag_labels(container.tags));
  member(w, "user", container.user);
  list_member(w, "volumes", container.volumes);
  member(w, "workdir", container.workdir);
  w.end_object();
  end_line(out, w);
}

std::string render_ndjson(const core::ScanResult& scan) {
  std::string out;
  out.reserve(initial_capacity);
  write_proj(out, scan);
  for (std::size_t i = 0; i < scan.manifests.size(); ++i) write_manifest(out, i, scan.manifests[i], scan.root);

  std::vector<std::string> file_ids;
  file_ids.reserve(scan.files.size());
  for (std::size_t i = 0; i < scan.files.size(); ++i) file_ids.push_back(make_id('f', i));
  const FilePaths paths(scan, relative_path);
  for (std::size_t i = 0; i < scan.files.size(); ++i) write_file(out, file_ids[i], scan.files[i], paths.of_file(i));

  // the reference lines take their target ids from here, by file and by
  // the symbol's position, rather than formatting them again
  std::vector<std::vector<std::string>> symbol_ids(scan.files.size());
  std::size_t next = 0;
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    symbol_ids[f].reserve(scan.files[f].symbols.size());
    for (const core::Symbol& symbol : scan.files[f].symbols) {
      symbol_ids[f].push_back(make_id('s', next++));
      write_symbol(out, symbol_ids[f].back(), file_ids[f], symbol);
    }
  }
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const std::vector<core::Symbol>& symbols = scan.files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      for (const core::Reference& reference : symbols[s].references) {
        write_reference(out, symbol_ids[f][s], reference, paths.of_reference(reference));
      }
    }
  }
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    for (const core::Endpoint& endpoint : scan.files[f].endpoints) write_endpoint(out, file_ids[f], endpoint);
  }
  for (const core::StrapiSchema& schema : scan.strapi_schemas) write_schema(out, schema);
  for (std::size_t i = 0; i < scan.docker.size(); ++i) ndjson_container_record(out, i, scan.docker[i], scan.root);
  return out;
}

}  // namespace tolvar::format
