#include "cli/commands.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/os.h"
#include "base/output_directory.h"
#include "base/path_text.h"
#include "base/text_file.h"
#include "cli/mcp/stdio_server.h"
#include "base/warn.h"
#include "cli/outputs.h"
#include "cli/pipeline.h"
#include "core/scan_error.h"
#include "core/scanner/scanner.h"
#include "dict/loader.h"
#include "format/areas.h"
#include "format/compact.h"
#include "format/context_index.h"
#include "format/conventions.h"
#include "format/infra.h"
#include "format/json_snapshot.h"
#include "format/navigation.h"
#include "format/ndjson.h"
#include "format/schemas.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// Prints one progress line of a command on standard error.
void report(std::string_view line) { base::warn_to_stderr(line); }

// <root>/.tolvar, created with its parents and opened once: every later
// write, rename and removal goes through that handle. A cloned project may
// carry .tolvar as a link to somewhere else; writing through it would put our
// files outside the project, so a link there is refused rather than
// followed. What an interrupted run left is cleared before anything is
// written.
base::Result<base::OutputDirectory> prepare_output_dir(const fs::path& root) {
  const fs::path dir = root / ".tolvar";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(dir, error);
  if (!error && fs::is_symlink(status)) {
    return base::fail(base::make_error("refusing to write through symbolic link " + base::path_display(dir)));
  }
  fs::create_directories(dir, error);
  if (error) return base::fail(base::make_error(error.message()));
  base::Result<base::OutputDirectory> opened = base::OutputDirectory::open(dir, base::LinkUse::PassOver);
  if (opened) remove_leftover_temporaries(*opened);
  return opened;
}

// The document as pieces to be written one after another: the snapshot's
// file records are rendered on the pool that scanned them.
base::Result<std::vector<std::string>> render_document(const base::ScanResult& scan, OutputFormat format,
                                                       base::WorkPool& pool) {
  if (format != OutputFormat::Json) return std::vector<std::string>{format::render_context_index(scan)};
  return format::render_json_pieces(scan, pool.runner(), pool.size());
}

base::Result<void> write_single_document(const fs::path& root, const base::ScanResult& scan, OutputFormat format,
                                         const std::optional<fs::path>& out, base::WorkPool& pool) {
  // render before touching the disk: a failed render leaves nothing behind
  base::Result<std::vector<std::string>> document = render_document(scan, format, pool);
  if (!document) return base::fail(document.error());
  // written piece by piece: joined, the pieces would cost a copy as large
  // as the document
  const std::vector<std::string_view> pieces(document->begin(), document->end());
  fs::path target;
  if (out) {
    target = *out;
    base::Result<void> written = base::write_text_pieces(target, pieces);
    if (!written) return written;
  } else {
    base::Result<base::OutputDirectory> dir = prepare_output_dir(root);
    if (!dir) return base::fail(dir.error());
    target = root / ".tolvar" / "context.json";
    base::Result<void> written = dir->replace_with_pieces("context.json", pieces);
    if (!written) return written;
  }
  report("tolvar: wrote " + base::path_display(target));
  return base::ok();
}

// The chat documents into <root>/.tolvar, in a fixed order. The first write
// that fails ends the run: what was written stays, nothing later is written
// and nothing is cleaned up, so a failed run removes no file.
base::Result<void> write_documents(const fs::path& root, const base::ScanResult& scan, const ScanRunOptions& options) {
  base::Result<base::OutputDirectory> dir = prepare_output_dir(root);
  if (!dir) return base::fail(dir.error());
  // each document is rendered when its turn comes, so that only one is held
  // at a time
  struct Document {
    std::string name;
    std::function<std::string()> render;
  };
  std::vector<Document> documents;
  documents.push_back({"conventions.md", [&scan] { return format::render_conventions(scan); }});
  const std::optional<std::string> schemas = options.no_schemas ? std::nullopt : format::render_schemas(scan);
  if (schemas) documents.push_back({"schemas.md", [&schemas] { return *schemas; }});
  // a monorepo gets a navigation index and one document per area instead of
  // the single index; without a split, infra.md has no index pointing at it
  const std::vector<format::Area> areas =
      options.split == SplitMode::Never ? std::vector<format::Area>{} : format::detect_areas(scan);
  const std::optional<std::string> infra = areas.empty() ? std::nullopt : format::render_infra(scan);
  const format::WrittenDocuments indexed{.infra_written = infra.has_value(), .schemas_written = schemas.has_value()};
  if (areas.empty()) {
    documents.push_back({"context.md", [&scan] { return format::render_context_index(scan); }});
  } else {
    documents.push_back({"context.md", [&] { return format::render_navigation(scan, areas, indexed); }});
    for (const format::Area& area : areas) {
      documents.push_back({"area-" + area.slug + ".md", [&scan, &area] { return format::render_area(scan, area); }});
    }
    if (infra) documents.push_back({"infra.md", [&infra] { return *infra; }});
  }
  // the files for programs come last, after every document meant for a chat
  if (options.full) {
    documents.push_back({"context.txt", [&scan] { return format::render_compact(scan); }});
    documents.push_back({"context.ndjson", [&scan] { return format::render_ndjson(scan); }});
  }

  std::set<std::string> written;
  for (const Document& document : documents) {
    base::Result<void> done = dir->replace(document.name, document.render());
    if (!done) return done;
    written.insert(document.name);
  }

  if (base::Result<void> removed = remove_stale_outputs(*dir, written); !removed) return removed;
  for (const std::string& line : scan_summary(root, schemas.has_value(), options.full, areas, infra.has_value())) {
    report(line);
  }
  return base::ok();
}

}  // namespace

base::Result<void> run_scan(const fs::path& root, OutputFormat format, const std::optional<fs::path>& out,
                            const std::optional<fs::path>& dict_dir, const ScanRunOptions& options) {
  const bool multi_file = format == OutputFormat::Markdown && !out;
  core::ScanOptions scan_options;
  scan_options.includes = options.includes;
  scan_options.excludes = options.excludes;
  // the pool that parses also tags; a watch hands the same one to every run
  const std::shared_ptr<base::WorkPool> pool =
      options.pool ? options.pool : std::make_shared<base::WorkPool>(base::usable_processor_count());
  if (pool->start_failure()) return base::fail(*pool->start_failure());
  base::Result<base::ScanResult, PipelineError> scanned = scan_and_tag(root, std::move(scan_options), pool, dict_dir);
  if (!scanned) {
    if (const core::ScanError* error = std::get_if<core::ScanError>(&scanned.error())) {
      return base::fail(base::add_context(core::to_error(*error), "scanning " + base::path_display(root)));
    }
    return base::fail(std::get<base::Error>(scanned.error()));
  }

  if (multi_file) return write_documents(root, *scanned, options);
  return write_single_document(root, *scanned, format, out, *pool);
}

base::Result<void> run_init(const fs::path& root) {
  base::Result<base::OutputDirectory> dir = prepare_output_dir(root);
  if (!dir) return base::fail(dir.error());
  // a link at .gitkeep, even a dangling one, is an entry: leave it alone
  if (!dir->has_entry(".gitkeep")) {
    base::Result<void> written = dir->replace(".gitkeep", "");
    if (!written) return written;
  }
  report("tolvar: initialised " + base::path_display(root / ".tolvar"));
  return base::ok();
}

base::Result<void> run_mcp(const std::optional<fs::path>& dict_dir) {
  // searched once here; when nothing is found, every tool call searches again
  return mcp::run_mcp_server(dict_dir ? dict_dir : dict::find_dict_dir());
}

}  // namespace tolvar::cli
