#include "format/json_snapshot.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

constexpr std::string_view invalid_path_message = "path contains invalid UTF-8 characters";

// The pool hands the next run to whichever worker is free, so with a few
// runs each, a worker that drew a slow run is not waited on for long.
constexpr std::size_t runs_per_worker = 4;

base::Result<std::string> finish(JsonWriter& w) {
  if (w.bad_path()) return base::fail(base::make_error(std::string(invalid_path_message)));
  return w.take();
}

// About how long a file's record comes out, in bytes: enough to cut the
// files into runs of similar length, where one large file outweighs many
// small ones.
std::size_t estimated_length(const base::FileRecord& file) {
  const std::size_t path = file.path.native().size();
  std::size_t bytes = 256 + path + 64 * (file.imports.size() + file.semantic_tags.size() + file.endpoints.size());
  for (const base::Symbol& symbol : file.symbols) {
    bytes += 320 + path + symbol.name.size() + 128 * (symbol.inline_comments.size() + symbol.semantic_tags.size());
    if (symbol.doc_comment) bytes += symbol.doc_comment->size();
    for (const base::Reference& reference : symbol.references) bytes += 96 + reference.from_file.native().size();
  }
  return bytes;
}

// Where each of `runs` runs of neighbouring files of about equal length
// begins, the first excepted.
std::vector<std::size_t> split_into_runs(const std::vector<base::FileRecord>& files, std::size_t runs) {
  std::vector<std::size_t> cuts;
  if (runs <= 1 || files.size() <= 1) return cuts;
  std::vector<std::size_t> lengths;
  lengths.reserve(files.size());
  std::size_t total = 0;
  for (const base::FileRecord& file : files) total += lengths.emplace_back(estimated_length(file));
  std::size_t done = 0;
  std::size_t next = 1;  // the run whose start is looked for
  for (std::size_t i = 0; i + 1 < files.size() && next < runs; ++i) {
    done += lengths[i];
    if (done < total / runs * next) continue;
    cuts.push_back(i + 1);
    while (next < runs && done >= total / runs * next) ++next;
  }
  return cuts;
}

// The text of a run of file records, files[begin, end), in pieces; the first
// run opens the document and the last closes it.
struct RunText {
  std::vector<std::string> pieces;
  bool bad_path = false;
};

RunText render_run(const base::ScanResult& scan, std::size_t begin, std::size_t end, std::size_t piece_bytes) {
  const bool first = begin == 0;
  const bool last = end == scan.files.size();
  // a later run goes on inside the document's object and its "files" array,
  // after a file record
  JsonWriter w = first ? JsonWriter() : JsonWriter(JsonLayout::Pretty, 2);
  w.reserve(piece_bytes + piece_bytes / 2);
  RunText text;
  if (first) {
    w.begin_object();
    w.path_member("root", scan.root);
    w.key("files");
    w.begin_array();
  }
  for (std::size_t i = begin; i < end; ++i) {
    w.element();
    write_value(w, scan.files[i]);
    if (w.size() >= piece_bytes && i + 1 < end) {
      text.pieces.push_back(w.take());
      w.reserve(piece_bytes + piece_bytes / 2);
    }
  }
  if (last) {
    w.end_array();
    list_member(w, "project_tags", scan.project_tags);
    list_member(w, "manifests", scan.manifests);
    list_member(w, "strapi_schemas", scan.strapi_schemas);
    list_member(w, "docker", scan.docker);
    w.end_object();
  }
  if (w.size() > 0) text.pieces.push_back(w.take());
  text.bad_path = w.bad_path();
  return text;
}

}  // namespace

base::Result<std::string> render_json(const base::ScanResult& scan) {
  base::Result<std::vector<std::string>> pieces = render_json_pieces(scan, {}, 1);
  if (!pieces) return base::fail(pieces.error());
  std::size_t length = 0;
  for (const std::string& piece : *pieces) length += piece.size();
  std::string text;
  text.reserve(length);
  for (const std::string& piece : *pieces) text += piece;
  return text;
}

base::Result<std::vector<std::string>> render_json_pieces(const base::ScanResult& scan, const JobRunner& run,
                                                          std::size_t workers) {
  const std::size_t runs = run && workers > 1 ? runs_per_worker * workers : 1;
  return render_json_pieces_at(scan, split_into_runs(scan.files, runs), run, snapshot_piece_bytes);
}

base::Result<std::vector<std::string>> render_json_pieces_at(const base::ScanResult& scan,
                                                             const std::vector<std::size_t>& cuts,
                                                             const JobRunner& run, std::size_t piece_bytes) {
  std::vector<std::size_t> bounds;
  bounds.reserve(cuts.size() + 2);
  bounds.push_back(0);
  bounds.insert(bounds.end(), cuts.begin(), cuts.end());
  bounds.push_back(scan.files.size());
  for (std::size_t i = 1; i < bounds.size(); ++i) assert(bounds[i - 1] < bounds[i] || bounds.size() == 2);

  std::vector<RunText> runs(bounds.size() - 1);
  const auto render = [&](std::size_t i) { runs[i] = render_run(scan, bounds[i], bounds[i + 1], piece_bytes); };
  if (run && runs.size() > 1) {
    run(runs.size(), render);
  } else {
    for (std::size_t i = 0; i < runs.size(); ++i) render(i);
  }

  std::vector<std::string> pieces;
  for (RunText& text : runs) {
    if (text.bad_path) return base::fail(base::make_error(std::string(invalid_path_message)));
    std::move(text.pieces.begin(), text.pieces.end(), std::back_inserter(pieces));
  }
  return pieces;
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
