/*
 * Renders the scan as NDJSON, one compact JSON object per line, each marked by its "k" member.
 * render_ndjson writes the lines grouped by kind in a fixed order: project, manifests, files,
 * symbols, references, endpoints, Strapi schemas, containers. Each line is built by its own
 * compact JsonWriter, whose text end_line moves onto the shared output string. File and symbol ids
 * come from fact_ids before any file line is written, so later lines can point back at earlier
 * ones through "fid" and "to". File and reference paths come from one FilePaths built with
 * relative_path. ndjson_container_record is the only writer outside the anonymous namespace, so a
 * container line can also be written on its own.
 */
#include "format/ndjson.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "format/fact_ids.h"
#include "format/file_paths.h"
#include "format/json_writer.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

// The starting reservation for the whole output; the string grows past it as needed.
constexpr std::size_t initial_capacity = 8192;

// Every line but "proj" lists its keys in byte order, so the members below
// are written in that order by hand: a reader may rely on it.

void end_line(std::string& out, JsonWriter& w) {
  out += w.take();
  out += '\n';
}

// The "proj" line is the one kind whose keys are not in byte order. Symbol, reference and endpoint
// totals come from project_tally, while files, schemas and containers are vector sizes.
void write_proj(std::string& out, const base::ScanResult& scan) {
  const ProjectTally tally = project_tally(scan);
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.member("k", "proj");
  w.member("root", base::path_display(scan.root));
  w.member("files", scan.files.size());
  w.member("symbols", tally.symbols);
  w.member("references", tally.references);
  w.member("endpoints", tally.endpoints);
  w.member("schemas", scan.strapi_schemas.size());
  w.member("containers", scan.docker.size());
  w.string_list_member("frameworks", project_framework_labels(scan.manifests));
  w.end_object();
  end_line(out, w);
}

// The id is built from the manifest's position in scan.manifests, so manifest ids follow that
// order. A missing name or version is written as null.
void write_manifest(std::string& out, std::size_t index, const base::Manifest& manifest, const fs::path& root) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.string_list_member("deps", manifest.dependencies);
  w.string_list_member("fw", tag_labels(manifest.framework_tags));
  w.member("id", fact_id('m', index));
  w.member("k", "man");
  w.member("kind", manifest_kind_name(manifest.kind));
  w.member("name", manifest.name);
  w.member("p", relative_path(manifest.path, root));
  w.string_list_member("scripts", manifest.scripts);
  w.member("v", manifest.version);
  w.end_object();
  end_line(out, w);
}

// The caller computes the id and the relative path once, because symbol and endpoint lines reuse
// the same file id.
void write_file(std::string& out, const std::string& id, const base::FileRecord& file, const std::string& path) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.member("id", id);
  w.string_list_member("imp", file.imports);
  w.member("k", "file");
  w.member("lang", base::to_string(file.language));
  w.member("loc", file.line_count);
  w.member("p", path);
  w.string_list_member("tags", tag_labels(file.semantic_tags));
  w.end_object();
  end_line(out, w);
}

// "fid" ties the symbol to the line of its file, which render_ndjson has already written by this
// point.
void write_symbol(std::string& out, const std::string& id, const std::string& file_id, const base::Symbol& symbol) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.member("col", symbol.column);
  w.member("doc", symbol.doc_comment);
  w.member("fid", file_id);
  w.member("id", id);
  w.member("k", "sym");
  w.member("l", symbol.line);
  w.member("n", symbol.name);
  w.member("t", kind_abbreviation(symbol.kind));
  w.string_list_member("tags", tag_labels(symbol.semantic_tags));
  w.end_object();
  end_line(out, w);
}

// "to" is the id of the symbol whose reference list holds this reference. "from" is the path that
// FilePaths gives for the reference.
void write_reference(std::string& out, const std::string& symbol_id, const base::Reference& reference,
                     const std::string& from) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.member("from", from);
  w.member("k", "ref");
  w.member("l", reference.line);
  w.member("to", symbol_id);
  w.end_object();
  end_line(out, w);
}

void write_endpoint(std::string& out, const std::string& file_id, const base::Endpoint& endpoint) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.member("fid", file_id);
  w.member("h", endpoint.handler);
  w.member("k", "ep");
  w.member("l", endpoint.line);
  w.member("method", base::to_string(endpoint.method));
  w.member("path", endpoint.path);
  w.member("src", endpoint_source_name(endpoint.source));
  w.end_object();
  end_line(out, w);
}

// "rel:" and the target for a relation, else the data type; "!" when required.
std::string attribute_type(const base::StrapiAttribute& attribute) {
  std::string text = attribute.relation_target ? "rel:" + *attribute.relation_target : attribute.data_type;
  if (attribute.required) text += '!';
  return text;
}

void write_schema(std::string& out, const base::StrapiSchema& schema) {
  // an object holds each key once and in byte order: a later attribute of
  // the same name replaces the earlier one
  std::map<std::string_view, std::string> attributes;
  for (const base::StrapiAttribute& attribute : schema.attributes) {
    attributes[attribute.name] = attribute_type(attribute);
  }
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  // "attrs" comes first because it sorts before every other key. Its nested object lists the
  // attributes by name, in the order the map keeps.
  w.key("attrs");
  w.begin_object();
  for (const auto& [name, type] : attributes) w.member(name, type);
  w.end_object();
  w.member("display", schema.display_name);
  w.member("k", "sch");
  w.member("kind", schema.kind);
  // A missing singular name falls back to "unnamed", so "name" is always a string, never null.
  w.member("name", schema.singular_name ? *schema.singular_name : std::string("unnamed"));
  w.end_object();
  end_line(out, w);
}

// Writes into the caller's writer as a nested object, with keys in byte order ("depends_on" before
// "env" before "env_file").
void write_service(JsonWriter& w, const base::ComposeService& service) {
  w.begin_object();
  w.member("build", service.build);
  w.member("cmd", service.command);
  w.string_list_member("depends_on", service.depends_on);
  w.string_list_member("env", service.environment);
  w.string_list_member("env_file", service.env_file);
  w.member("image", service.image);
  w.member("name", service.name);
  w.string_list_member("networks", service.networks);
  w.string_list_member("ports", service.ports);
  w.string_list_member("volumes", service.volumes);
  w.end_object();
}

}  // namespace

// The "services" and "stages" arrays sit between "ports" and "tags", which keeps the keys in byte
// order. Each service or stage is one nested object.
void ndjson_container_record(std::string& out, std::size_t index, const base::ContainerFile& container,
                             const fs::path& root) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_object();
  w.string_list_member("args", container.build_args);
  w.member("cmd", container.cmd);
  w.member("entrypoint", container.entrypoint);
  w.string_list_member("env", container.env_keys);
  w.member("id", fact_id('d', index));
  w.member("k", "dock");
  w.member("kind", base::to_string(container.kind));
  w.member("p", relative_path(container.path, root));
  w.string_list_member("ports", container.exposed_ports);
  w.key("services");
  w.begin_array();
  for (const base::ComposeService& service : container.services) {
    w.element();
    write_service(w, service);
  }
  w.end_array();
  w.key("stages");
  w.begin_array();
  for (const base::DockerStage& stage : container.stages) {
    w.element();
    w.begin_object();
    w.member("as", stage.name);
    w.member("base", stage.base_image);
    w.end_object();
  }
  w.end_array();
  w.string_list_member("tags", tag_labels(container.tags));
  w.member("user", container.user);
  w.string_list_member("volumes", container.volumes);
  w.member("workdir", container.workdir);
  w.end_object();
  end_line(out, w);
}

std::string render_ndjson(const base::ScanResult& scan) {
  std::string out;
  out.reserve(initial_capacity);
  write_proj(out, scan);
  for (std::size_t i = 0; i < scan.manifests.size(); ++i) write_manifest(out, i, scan.manifests[i], scan.root);

  // Ids are built once for all files and symbols. ids.symbols[f][s] must line up with
  // scan.files[f].symbols[s].
  const FactIds ids = fact_ids(scan);
  const FilePaths paths(scan, relative_path);
  for (std::size_t i = 0; i < scan.files.size(); ++i) write_file(out, ids.files[i], scan.files[i], paths.of_file(i));
  // Symbol lines start only after every file line, so each "fid" points at an earlier line.
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const std::vector<base::Symbol>& symbols = scan.files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) write_symbol(out, ids.symbols[f][s], ids.files[f], symbols[s]);
  }
  // Reference lines come after every symbol line, so each "to" id names a symbol already written.
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    const std::vector<base::Symbol>& symbols = scan.files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) {
      for (const base::Reference& reference : symbols[s].references) {
        write_reference(out, ids.symbols[f][s], reference, paths.of_reference(reference));
      }
    }
  }
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    for (const base::Endpoint& endpoint : scan.files[f].endpoints) write_endpoint(out, ids.files[f], endpoint);
  }
  for (const base::StrapiSchema& schema : scan.strapi_schemas) write_schema(out, schema);
  for (std::size_t i = 0; i < scan.docker.size(); ++i) ndjson_container_record(out, i, scan.docker[i], scan.root);
  return out;
}

}  // namespace tolvar::format
