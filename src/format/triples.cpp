/*
 * Writes the scan as subject-predicate-object lines into one growing string. render_triples calls
 * one writer per block in the header's order, and each writer emits lines through the fact
 * overloads, which start with begin_fact and end with a line feed. Subjects are built by subject()
 * or endpoint_subject(), which clean their values once so later facts can reuse them; objects are
 * cleaned as they are appended. A file's subject and slash path are computed once and passed to
 * its file, symbol and endpoint writers, which ties those blocks to the same nodes.
 */
#include "format/triples.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "base/utf8.h"
#include "format/file_paths.h"
#include "format/number_text.h"
#include "format/one_line.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

// Only a starting reservation for the output; the string still grows past it for larger scans.
constexpr std::size_t initial_capacity = 8192;
constexpr std::size_t doc_limit = 120;  // bytes of UTF-8
constexpr std::string_view framework_prefix = "framework-";

// The subject and predicate of a line, each followed by its space.
void begin_fact(std::string& out, std::string_view subject, std::string_view predicate) {
  out += subject;
  out += ' ';
  out += predicate;
  out += ' ';
}

// Subject and predicate are ready-made; the object is one value.
void fact(std::string& out, std::string_view subject, std::string_view predicate, std::string_view object) {
  begin_fact(out, subject, predicate);
  // Objects come from the project, so CR and LF become spaces here; subject and predicate are
  // written as given, which is why subjects are cleaned when they are made.
  append_one_line(out, object);
  out += '\n';
}

// An object made of a fixed prefix ("dep:", "svc:") and a value.
void fact(std::string& out, std::string_view subject, std::string_view predicate, std::string_view prefix,
          std::string_view object) {
  begin_fact(out, subject, predicate);
  out += prefix;
  append_one_line(out, object);
  out += '\n';
}

void fact(std::string& out, std::string_view subject, std::string_view predicate, std::uint64_t number) {
  begin_fact(out, subject, predicate);
  append_number(out, number);
  out += '\n';
}

// Subjects carry values too, so they are cleaned once when made.
std::string subject(std::string_view prefix, std::string_view value) {
  std::string text(prefix);
  append_one_line(text, value);
  return text;
}

// The graph spells out the two kinds the short form abbreviates most.
std::string_view kind_name(base::SymbolKind kind) {
  // Every other kind keeps its short form from kind_abbreviation.
  if (kind == base::SymbolKind::Interface) return "interface";
  if (kind == base::SymbolKind::Module) return "module";
  return kind_abbreviation(kind);
}

std::string_view without_framework_prefix(std::string_view label) {
  // "framework-nextjs" becomes "nextjs"; a label without the prefix is returned unchanged.
  return label.starts_with(framework_prefix) ? label.substr(framework_prefix.size()) : label;
}

// One line of at most 120 bytes plus "..."; a cut inside a character moves
// back to its start. None when nothing but white space is left.
std::optional<std::string> doc_text(std::string_view comment) {
  // Only LF is replaced before trimming; any CR that survives becomes a space later, when fact
  // appends the text.
  std::string joined(comment);
  for (char& c : joined) {
    if (c == '\n') c = ' ';
  }
  const std::string_view trimmed = base::trim_white_space(joined);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.size() <= doc_limit) return std::string(trimmed);
  // cut starts at index 120, which exists because the text is longer, and steps back over bytes of
  // the form 10xxxxxx. If a three-byte character starts at 119, index 120 is a continuation byte,
  // so cut becomes 119 and the kept text is 119 bytes plus "...".
  std::size_t cut = doc_limit;
  while (cut > 0 && (static_cast<unsigned char>(trimmed[cut]) & 0xC0) == 0x80) --cut;
  return std::string(trimmed.substr(0, cut)) + "...";
}

// Works like doc_text without the length cut, and it may return an empty string.
std::string display_text(std::string_view display) {
  std::string joined(display);
  for (char& c : joined) {
    if (c == '\n') c = ' ';
  }
  return std::string(base::trim_white_space(joined));
}

// Gives "ep:" + method text + ":" + path. write_file's exposes facts and write_endpoints both call
// this function, so they point at one node; endpoints with equal method and path in different
// files share that node.
std::string endpoint_subject(const base::Endpoint& endpoint) {
  std::string text = "ep:";
  text += base::to_string(endpoint.method);
  text += ':';
  append_one_line(text, endpoint.path);
  return text;
}

void write_project(std::string& out, const base::ScanResult& scan) {
  fact(out, "proj", "type", "project");
  fact(out, "proj", "root", base::path_display(scan.root));
  // sorted by the whole label, before the prefix comes off
  for (const std::string& label : project_framework_labels(scan.manifests)) {
    fact(out, "proj", "uses", "framework:", without_framework_prefix(label));
  }
}

void write_manifest(std::string& out, const base::Manifest& manifest, const fs::path& root) {
  // Paths are made relative to the root with forward slashes, so a subject reads the same on every
  // platform.
  const std::string m = subject("man:", relative_path_slash(manifest.path, root));
  fact(out, m, "type", "manifest");
  fact(out, "proj", "declares", m);
  if (manifest.name) fact(out, m, "name", *manifest.name);
  if (manifest.version) fact(out, m, "version", *manifest.version);
  for (const std::string& dependency : manifest.dependencies) fact(out, m, "depends", "dep:", dependency);
  for (const std::string& script : manifest.scripts) fact(out, m, "script", script);
  // These lines follow the manifest's own tag order and keep repeats, unlike the project-level
  // lines.
  for (const base::Tag& tag : manifest.framework_tags) {
    fact(out, m, "uses", "framework:", without_framework_prefix(tag.label));
  }
}

void write_file(std::string& out, const std::string& f, const base::FileRecord& file) {
  fact(out, f, "type", "file");
  fact(out, "proj", "contains", f);
  fact(out, f, "lang", base::to_string(file.language));
  fact(out, f, "loc", file.line_count);
  for (const std::string& import : file.imports) fact(out, f, "imports", "dep:", import);
  for (const base::Tag& tag : file.semantic_tags) fact(out, f, "tag", tag.label);
  for (const base::Endpoint& endpoint : file.endpoints) fact(out, f, "exposes", endpoint_subject(endpoint));
}

void write_symbols(std::string& out, const std::string& f, const std::string& file_path,
                   const base::FileRecord& file, const FilePaths& paths) {
  for (const base::Symbol& symbol : file.symbols) {
    // file_path was cleaned when it was made, so only the symbol name needs cleaning; two symbols
    // with the same name in one file share a subject.
    std::string s = "sym:" + file_path + "#";
    append_one_line(s, symbol.name);
    fact(out, s, "type", "symbol");
    fact(out, f, "defines", s);
    fact(out, s, "kind", kind_name(symbol.kind));
    fact(out, s, "line", symbol.line);
    if (symbol.doc_comment) {
      // A comment that trims to nothing writes no doc line.
      if (const std::optional<std::string> doc = doc_text(*symbol.doc_comment)) fact(out, s, "doc", *doc);
    }
    for (const base::Tag& tag : symbol.semantic_tags) fact(out, s, "tag", tag.label);
    for (const base::Reference& reference : symbol.references) {
      // Each reference becomes its own fact whose subject is the referring file, found through
      // paths.of_reference and cleaned by subject().
      fact(out, subject("file:", paths.of_reference(reference)), "refs", s);
    }
  }
}

void write_endpoints(std::string& out, const std::string& f, const base::FileRecord& file) {
  for (const base::Endpoint& endpoint : file.endpoints) {
    const std::string e = endpoint_subject(endpoint);
    fact(out, e, "type", "endpoint");
    fact(out, e, "method", base::to_string(endpoint.method));
    fact(out, e, "path", endpoint.path);
    // f is the file's precomputed subject, the same text write_file used.
    fact(out, e, "defined-in", f);
    fact(out, e, "line", endpoint.line);
    if (endpoint.handler) fact(out, e, "handler", *endpoint.handler);
  }
}

void write_schema(std::string& out, const base::StrapiSchema& schema) {
  // All schemas without a singular name share the subject "schema:unnamed".
  const std::string c = subject("schema:", schema.singular_name ? *schema.singular_name : "unnamed");
  fact(out, c, "type", "content-schema");
  fact(out, c, "kind", schema.kind);
  // written even when blank: the content type has a display name, it is empty
  if (schema.display_name) fact(out, c, "display", display_text(*schema.display_name));
  for (const base::StrapiAttribute& attribute : schema.attributes) {
    // A relation target replaces the data type, and a trailing "!" marks required: name "title",
    // data type "string", required, gives "title string!".
    std::string field = attribute.name + " ";
    field += attribute.relation_target ? "rel:" + *attribute.relation_target : attribute.data_type;
    if (attribute.required) field += '!';
    fact(out, c, "field", field);
  }
}

void write_service(std::string& out, const std::string& d, const base::ComposeService& service) {
  // Service subjects are not scoped by their file, so a service name used in two compose files
  // names one node; depends objects use the same "svc:" prefix to point at these subjects.
  const std::string svc = subject("svc:", service.name);
  fact(out, d, "service", svc);
  if (service.image) fact(out, svc, "image", *service.image);
  if (service.command) fact(out, svc, "cmd", *service.command);
  for (const std::string& other : service.depends_on) fact(out, svc, "depends", "svc:", other);
  for (const std::string& entry : service.environment) fact(out, svc, "env", entry);
  for (const std::string& volume : service.volumes) fact(out, svc, "volume", volume);
  for (const std::string& network : service.networks) fact(out, svc, "network", network);
}

void write_container(std::string& out, const base::ContainerFile& container, const fs::path& root) {
  const std::string d = subject("docker:", relative_path_slash(container.path, root));
  fact(out, d, "type", base::to_string(container.kind));
  fact(out, "proj", "declares", d);
  for (const base::DockerStage& stage : container.stages) {
    // Stage lines alternate per stage: each stage's base image, then its name when present.
    fact(out, d, "from", "image:", stage.base_image);
    if (stage.name) fact(out, d, "stage", *stage.name);
  }
  for (const std::string& port : container.exposed_ports) fact(out, d, "exposes", "port:", port);
  if (container.entrypoint) fact(out, d, "entrypoint", *container.entrypoint);
  if (container.cmd) fact(out, d, "cmd", *container.cmd);
  if (container.workdir) fact(out, d, "workdir", *container.workdir);
  if (container.user) fact(out, d, "user", *container.user);
  for (const std::string& key : container.env_keys) fact(out, d, "env", key);
  for (const std::string& argument : container.build_args) fact(out, d, "arg", argument);
  for (const std::string& volume : container.volumes) fact(out, d, "volume", volume);
  for (const base::ComposeService& service : container.services) write_service(out, d, service);
  for (const base::Tag& tag : container.tags) fact(out, d, "tag", tag.label);
}

}  // namespace

std::string render_triples(const base::ScanResult& scan) {
  std::string out;
  out.reserve(initial_capacity);
  write_project(out, scan);
  for (const base::Manifest& manifest : scan.manifests) write_manifest(out, manifest, scan.root);

  // each file's relative path and subject serve its symbols and endpoints too
  const FilePaths paths(scan, relative_path_slash);
  std::vector<std::string> file_paths;
  std::vector<std::string> file_subjects;
  // file_paths and file_subjects are indexed like scan.files, so the loops below pair them by i.
  file_paths.reserve(scan.files.size());
  file_subjects.reserve(scan.files.size());
  for (std::size_t i = 0; i < scan.files.size(); ++i) {
    // subject with an empty prefix serves only to clean the path once.
    file_paths.push_back(subject("", paths.of_file(i)));
    file_subjects.push_back("file:" + file_paths.back());
  }
  // Separate passes over the files keep every file fact ahead of every symbol fact, and those
  // ahead of every endpoint fact, matching the fixed block order.
  for (std::size_t i = 0; i < scan.files.size(); ++i) write_file(out, file_subjects[i], scan.files[i]);
  for (std::size_t i = 0; i < scan.files.size(); ++i) {
    write_symbols(out, file_subjects[i], file_paths[i], scan.files[i], paths);
  }
  for (std::size_t i = 0; i < scan.files.size(); ++i) write_endpoints(out, file_subjects[i], scan.files[i]);
  for (const base::StrapiSchema& schema : scan.strapi_schemas) write_schema(out, schema);
  for (const base::ContainerFile& container : scan.docker) write_container(out, container, scan.root);
  return out;
}

}  // namespace tolvar::format
