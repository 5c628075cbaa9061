#include "cli/commands.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "base/path_text.h"
#include "base/scan_error.h"
#include "core/scanner/scanner.h"
#include "base/text_file.h"
#include "base/warn.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "format/context_index.h"
#include "format/json_snapshot.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// Prints one progress line of a command on standard error.
void report(std::string_view line) { core::warn_to_stderr(line); }

// <root>/.tolvar, created with its parents. A cloned project may carry
// .tolvar as a link to somewhere else; writing through it would put our files
// outside the project, so a link there is refused rather than followed.
core::Result<fs::path> prepare_output_dir(const fs::path& root) {
  const fs::path dir = root / ".tolvar";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(dir, error);
  if (!error && fs::is_symlink(status)) {
    return core::fail(core::make_error("refusing to write through symbolic link " + core::path_display(dir)));
  }
  fs::create_directories(dir, error);
  if (error) return core::fail(core::make_error(error.message()));
  return dir;
}

core::Result<std::string> render_document(const core::ScanResult& scan, OutputFormat format) {
  if (format == OutputFormat::Json) return format::render_json(scan);
  return format::render_context_index(scan);
}

core::Result<void> write_single_document(const fs::path& root, const core::ScanResult& scan, OutputFormat format,
                                         const std::optional<fs::path>& out) {
  // render before touching the disk: a failed render leaves nothing behind
  core::Result<std::string> document = render_document(scan, format);
  if (!document) return core::fail(document.error());
  fs::path target;
  if (out) {
    target = *out;
  } else {
    core::Result<fs::path> dir = prepare_output_dir(root);
    if (!dir) return core::fail(dir.error());
    target = *dir / "context.json";
  }
  core::Result<void> written = core::write_text(target, *document);
  if (!written) return written;
  report("tolvar: wrote " + core::path_display(target));
  return core::ok();
}

}  // namespace

core::Result<void> run_scan(const fs::path& root, OutputFormat format, const std::optional<fs::path>& out,
                            const std::optional<fs::path>& dict_dir, const ScanRunOptions& options) {
  core::ScanOptions scan_options;
  scan_options.includes = options.includes;
  scan_options.excludes = options.excludes;
  core::Result<core::ScanResult, core::ScanError> scanned = [&] {
    core::Scanner scanner(std::move(scan_options));
    return core::scan_project(scanner, root);
  }();
  if (!scanned) {
    return core::fail(core::add_context(core::to_error(scanned.error()), "scanning " + core::path_display(root)));
  }

  core::Result<dict::DictionarySet> dictionaries = dict::load_dictionaries(dict_dir);
  if (!dictionaries) return core::fail(dictionaries.error());
  if (!dictionaries->empty()) dict::DictionaryMatcher(std::move(*dictionaries)).tag_scan(*scanned);

  if (format == OutputFormat::Markdown && !out) {
    return core::fail(
        core::make_error("the multi-file mode of scan is not available yet; use --format json or --out"));
  }
  return write_single_document(root, *scanned, format, out);
}

core::Result<void> run_init(const fs::path& root) {
  core::Result<fs::path> dir = prepare_output_dir(root);
  if (!dir) return core::fail(dir.error());
  const fs::path keep = *dir / ".gitkeep";
  std::error_code error;
  const fs::file_status status = fs::symlink_status(keep, error);
  // a link at .gitkeep, even a dangling one, is an entry: leave it alone
  if (error || !fs::exists(status)) {
    core::Result<void> written = core::write_text(keep, "");
    if (!written) return written;
  }
  report("tolvar: initialised " + core::path_display(*dir));
  return core::ok();
}

core::Result<void> run_mcp(const std::optional<fs::path>&) {
  return core::fail(core::make_error("the mcp command is not available yet"));
}

}  // namespace tolvar::cli
