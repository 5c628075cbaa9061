/*
 * Tidies the .tolvar directory after a run and words the run's summary. A file is removed only
 * when scan generates its name, either a fixed name or area-*.md, and this run did not write it.
 * Temporaries are recognised by their prefix alone. The summary lines are built from the flags and
 * the area list, with the file names aligned by file_line.
 */
#include "cli/outputs.h"

#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include "base/brief_descriptors.h"
#include "base/os.h"
#include "base/path_text.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// graph.txt is no longer written but was once, so it is still ours to clear.
constexpr std::array<std::string_view, 8> generated_names = {
    "conventions.md", "schemas.md",     "context.md", "context.txt",
    "context.json",   "context.ndjson", "graph.txt",  "infra.md"};

// "  {name}" padded to 16 columns, then "- {description}".
std::string file_line(std::string_view name, std::string_view description) {
  std::string line = "  " + std::string(name);
  // Names of 16 bytes or more get no padding: conventions.md (14 bytes) gets two spaces, then "-
  // ".
  if (name.size() < 16) line.append(16 - name.size(), ' ');
  line += "- ";
  line += description;
  return line;
}

}  // namespace

bool is_generated_name(std::string_view name) {
  for (std::string_view generated : generated_names) {
    if (name == generated) return true;
  }
  // Matches area-<slug>.md for any slug, the bare area-.md included.
  return name.starts_with("area-") && name.ends_with(".md");
}

base::Result<void> remove_stale_outputs(const base::OutputDirectory& dir, const std::set<std::string>& written) {
  const base::Result<std::vector<fs::path>, std::error_code> files = dir.file_names();
  if (!files) {
    // Only running out of descriptors is reported; any other listing error leaves the directory as
    // it is and counts as success.
    if (base::is_out_of_descriptors(files.error())) return base::fail(base::make_error(files.error().message()));
    return base::ok();
  }
  // a directory is never listed as ours, and a link is removed itself, never
  // followed
  for (const fs::path& file : *files) {
    const std::optional<std::string> name = base::path_text(file);
    // A name that cannot be read as text is skipped, as is one written this run or one scan never
    // generates.
    if (!name || written.contains(*name) || !is_generated_name(*name)) continue;
    dir.remove_file(file);
  }
  return base::ok();
}

void remove_leftover_temporaries(const base::OutputDirectory& dir) {
  // what a listing that fails leaves goes at a later run
  const base::Result<std::vector<fs::path>, std::error_code> files = dir.file_names();
  if (!files) return;
  for (const fs::path& file : *files) {
    std::string name;
    base::append_file_name(name, file);
    // The bare prefix with nothing after it is kept; only longer names go to
    // remove_abandoned_file.
    if (name.starts_with(".tolvar-tmp-") && name.size() > std::string_view(".tolvar-tmp-").size()) {
      dir.remove_abandoned_file(file);
    }
  }
}

std::vector<std::string> scan_summary(const fs::path& root, bool schemas_written, bool full,
                                      const std::vector<format::Area>& areas, bool infra_written) {
  std::vector<std::string> lines;
  // a slash whatever the platform's separator: it marks the directory
  lines.push_back("tolvar: wrote " + base::path_display(root / ".tolvar") + "/");
  lines.push_back(file_line("conventions.md", "primary; attach to your AI chat for stack/architecture questions"));
  if (schemas_written) lines.push_back(file_line("schemas.md", "attach to your AI chat for data/API questions"));
  // Without areas, context.md is only an index. With areas it navigates them, and each area is
  // listed below it, four spaces in and not aligned.
  if (areas.empty()) {
    lines.push_back(file_line("context.md", "index pointing at the files above"));
  } else {
    lines.push_back(file_line("context.md", "navigation across " + std::to_string(areas.size()) +
                                                " sub-project area(s)"));
    for (const format::Area& area : areas) lines.push_back("    area-" + area.slug + ".md - " + area.name);
    // infra.md is listed only in the branch with areas, so infra_written has no effect when
    // `areas` is empty.
    if (infra_written) lines.push_back("    infra.md - cross-cutting Docker / Compose config");
  }
  if (full) {
    lines.push_back(file_line("context.txt", "compact columnar facts (AI-primary, tool-only)"));
    lines.push_back(file_line("context.ndjson", "structured facts as JSON (tool-only)"));
  } else {
    lines.push_back("");
    lines.push_back("  Tip: re-run with --full to also emit context.txt and context.ndjson");
    lines.push_back("       for MCP servers and scripts.");
  }
  return lines;
}

}  // namespace tolvar::cli
