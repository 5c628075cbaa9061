/*
 * Writes a scan as JSON through JsonWriter, with one write_value overload per record type and
 * list_member for each array of records. The full snapshot is cut into runs at SnapshotCut bounds,
 * a file or a symbol within a file; each run is rendered apart, possibly in parallel through
 * RunEach, into pieces of about piece_bytes, and the pieces of all runs in run order form the
 * document. The first run opens the root object and its files array, and the last closes them
 * after the project-wide arrays. A path the writer flags as bad fails the whole result with one
 * invalid-UTF-8 error. The endpoint list and the Strapi schema array are each written in one pass.
 */
#include "format/json_snapshot.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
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
  // A tag source comes out as an object keyed by its alternative, such as {"Heuristic": {"rule":
  // ...}}, or as the bare string "User" for any alternative other than Dictionary and Heuristic.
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
  // Paths are written with path_member; the writer's bad_path flag, checked by finish and
  // render_run, decides whether the result fails.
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

// A file's record up to its symbols, which follow as array elements; a large
// file's symbols may be rendered apart from its other fields.
void begin_file(JsonWriter& w, const base::FileRecord& file) {
  // Leaves the object and its symbols array open: end_file must follow after the last symbol,
  // possibly in a later run with its own writer.
  w.begin_object();
  w.path_member("path", file.path);
  w.member("language", base::to_string(file.language));
  w.key("symbols");
  w.begin_array();
}

// The rest of a file's record after its last symbol.
void end_file(JsonWriter& w, const base::FileRecord& file) {
  // Closes the symbols array first, so in the output imports, semantic_tags, endpoints and
  // line_count come after the symbols.
  w.end_array();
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

base::Error invalid_path() { return base::make_error("path contains invalid UTF-8 characters"); }

// The pool hands the next run to whichever worker is free, so with a few
// runs each, a worker that drew a slow run is not waited on for long.
constexpr std::size_t runs_per_worker = 4;

base::Result<std::string> finish(JsonWriter& w) {
  // With a bad path the text is dropped and only the error returned.
  if (w.bad_path()) return base::fail(invalid_path());
  return w.take();
}

// About how long a file's fields other than its symbols, and one symbol,
// come out, in bytes: enough to cut the records into runs of similar length,
// where one large file outweighs many small ones.
std::size_t estimated_length(const base::FileRecord& file) {
  // For example a 20-byte path with 2 imports, 1 tag and no endpoints estimates 256 + 20 + 64 * 3
  // = 468 bytes.
  return 256 + file.path.native().size() +
         64 * (file.imports.size() + file.semantic_tags.size() + file.endpoints.size());
}

std::size_t estimated_length(const base::Symbol& symbol) {
  std::size_t bytes = 320 + symbol.file.native().size() + symbol.name.size() +
                      128 * (symbol.inline_comments.size() + symbol.semantic_tags.size());
  if (symbol.doc_comment) bytes += symbol.doc_comment->size();
  // Each reference adds 96 bytes plus its file path; a symbol with a 5-byte name, a 20-byte file
  // and one reference from a 20-byte path, with no comments or tags, estimates 320 + 20 + 5 + 116
  // = 461.
  for (const base::Reference& reference : symbol.references) bytes += 96 + reference.from_file.native().size();
  return bytes;
}

// Where each of `runs` runs of about equal length begins, the first excepted.
// A run may begin inside a file, at one of its symbols: a minified bundle
// alone can outweigh the rest of a project.
std::vector<SnapshotCut> split_into_runs(const std::vector<base::FileRecord>& files, std::size_t runs) {
  std::vector<SnapshotCut> cuts;
  // Zero or one run needs no cut: the whole snapshot is one run.
  if (runs <= 1) return cuts;
  std::size_t total = 0;
  for (const base::FileRecord& file : files) {
    total += estimated_length(file);
    for (const base::Symbol& symbol : file.symbols) total += estimated_length(symbol);
  }
  // Integer division: the k-th cut is sought once the running estimate reaches k times step.
  const std::size_t step = total / runs;
  std::size_t done = 0;
  std::size_t next = 1;  // the run whose start is looked for
  const auto cut_before = [&](SnapshotCut at, std::size_t length) {
    // A cut goes before the record at which done first reaches the next threshold, never at {0,
    // 0}, the document's start. The while loop skips every threshold one large record passed, so
    // there may be fewer than runs - 1 cuts: with runs 4 and step 250, a record taking done from
    // 100 to 800 yields one cut before the next record, and next jumps from 1 to 4.
    if (next < runs && done >= step * next && at != SnapshotCut{}) {
      cuts.push_back(at);
      while (next < runs && done >= step * next) ++next;
    }
    done += length;
  };
  for (std::size_t f = 0; f < files.size(); ++f) {
    const base::FileRecord& file = files[f];
    // A file without symbols is one record, cut only before it.
    if (file.symbols.empty()) {
      cut_before({f, 0}, estimated_length(file));
      continue;
    }
    for (std::size_t s = 0; s < file.symbols.size(); ++s) {
      // The first symbol carries the file's own fields, so a cut at {f, 0} falls before the file's
      // record and one at {f, s} with s > 0 falls inside its symbols array.
      cut_before({f, s}, (s == 0 ? estimated_length(file) : 0) + estimated_length(file.symbols[s]));
    }
  }
  return cuts;
}

// The text of a run of the file records, from `from` up to `to`, in pieces;
// the first run opens the document and the last closes it.
struct RunText {
  std::vector<std::string> pieces;
  bool bad_path = false;
};

RunText render_run(const base::ScanResult& scan, SnapshotCut from, SnapshotCut to, std::size_t piece_bytes) {
  // The first run always starts at {0, 0} and the last ends at {files.size(), 0}, the bounds
  // render_json_pieces_at adds.
  const bool first = from == SnapshotCut{};
  const bool last = to.file == scan.files.size();
  // a later run goes on inside the document's object and its "files" array,
  // after a file record, or further inside a file's record and its "symbols"
  // array, after a symbol
  JsonWriter w = first ? JsonWriter() : JsonWriter(JsonLayout::Pretty, from.symbol > 0 ? 4 : 2);
  // Pieces end only after a whole symbol or file, so one may pass piece_bytes; the reserve leaves
  // half as much again.
  const std::size_t room = piece_bytes + piece_bytes / 2;
  w.reserve(room);
  RunText text;
  const auto end_piece_if_full = [&] {
    if (w.size() < piece_bytes) return;
    text.pieces.push_back(w.take());
    w.reserve(room);
  };
  if (first) {
    w.begin_object();
    w.path_member("root", scan.root);
    w.key("files");
    w.begin_array();
  }
  // File to.file is visited only when the run ends inside it; for example from {2, 3} to {4, 0}
  // covers file 2 from its fourth symbol and all of file 3.
  for (std::size_t f = from.file; f < to.file || (f == to.file && to.symbol > 0); ++f) {
    const base::FileRecord& file = scan.files[f];
    const std::size_t begin = f == from.file ? from.symbol : 0;
    const std::size_t end = f == to.file ? to.symbol : file.symbols.size();
    // A run that starts at a symbol above zero continues a record opened by the previous run.
    if (begin == 0) {
      w.element();
      begin_file(w, file);
    }
    for (std::size_t s = begin; s < end; ++s) {
      w.element();
      write_value(w, file.symbols[s]);
      end_piece_if_full();
    }
    // A file with no symbols has begin and end 0 and is opened and closed in the same run.
    if (end == file.symbols.size()) {
      end_file(w, file);
      end_piece_if_full();
    }
  }
  // Only the last run closes the files array and writes the project-wide arrays before closing the
  // root object.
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

[[maybe_unused]] bool is_valid_cut(const base::ScanResult& scan, SnapshotCut at) {
  if (at.file >= scan.files.size()) return false;
  // A cut at {f, 0} needs f > 0, and a cut inside a file needs a symbol index below its symbol
  // count; used only by the assertion.
  return at.symbol == 0 ? at.file > 0 : at.symbol < scan.files[at.file].symbols.size();
}

}  // namespace

base::Result<std::vector<std::string>> render_json_pieces(const base::ScanResult& scan, const base::RunEach& run,
                                                          std::size_t workers) {
  // Several runs only when a run function is given and there is more than one worker: 3 workers
  // ask for 12 runs.
  const std::size_t runs = run && workers > 1 ? runs_per_worker * workers : 1;
  return render_json_pieces_at(scan, split_into_runs(scan.files, runs), run, snapshot_piece_bytes);
}

base::Result<std::vector<std::string>> render_json_pieces_at(const base::ScanResult& scan,
                                                             const std::vector<SnapshotCut>& cuts,
                                                             const base::RunEach& run, std::size_t piece_bytes) {
  std::vector<SnapshotCut> bounds;
  bounds.reserve(cuts.size() + 2);
  // Bounds begin at {0, 0} and end at {files.size(), 0}; the cuts between them must be valid and
  // strictly increasing.
  bounds.push_back({});
  for (const SnapshotCut& cut : cuts) {
    assert(is_valid_cut(scan, cut) && bounds.back() < cut);
    bounds.push_back(cut);
  }
  bounds.push_back({scan.files.size(), 0});

  std::vector<RunText> runs(bounds.size() - 1);
  const auto render = [&](std::size_t i) { runs[i] = render_run(scan, bounds[i], bounds[i + 1], piece_bytes); };
  // Each index writes only its own slot of runs, so the order of the pieces does not depend on the
  // order in which run executes the renders.
  if (run && runs.size() > 1) {
    run(runs.size(), render);
  } else {
    for (std::size_t i = 0; i < runs.size(); ++i) render(i);
  }

  std::vector<std::string> pieces;
  for (RunText& text : runs) {
    // A bad path in any run fails the whole result.
    if (text.bad_path) return base::fail(invalid_path());
    std::move(text.pieces.begin(), text.pieces.end(), std::back_inserter(pieces));
  }
  return pieces;
}

base::Result<std::string> render_strapi_schemas_json(const std::vector<base::StrapiSchema>& schemas) {
  // The schemas alone, as one array, failing like the snapshot on a bad path.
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
    // The path is shown once per file with path_display and written as a plain string, and the
    // text is returned without a bad-path check; these records add a file member and leave out
    // source.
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
