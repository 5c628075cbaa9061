// What one multi-file scan leaves in .tolvar besides its documents: the
// clean-up of files earlier runs generated, and the summary of the run.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_directory.h"
#include "format/areas.h"

namespace tolvar::cli {

// True for the names scan generates in .tolvar, whatever the options:
// conventions.md, schemas.md, context.md, context.txt, context.json,
// context.ndjson, graph.txt, infra.md and "area-*.md". Case-sensitive.
bool is_generated_name(std::string_view name);

// Removes from `dir` each regular file or symbolic link (the link itself)
// with a generated name that is not in `written`. Directories, other names
// and names that are not Unicode stay. Fails only when `dir` could not be
// listed for want of descriptors, with the system's message: the stale
// documents would then stay beside a run that looks whole. Every other
// failure is ignored.
base::Result<void> remove_stale_outputs(const base::OutputDirectory& dir, const std::set<std::string>& written);

// Removes from `dir` each regular file or symbolic link (the link itself)
// named as the temporary files of a write (".tolvar-tmp-" and more) that no
// live run has in flight: what an interrupted run left behind. Every failure
// is ignored.
void remove_leftover_temporaries(const base::OutputDirectory& dir);

// The summary lines of a run that wrote its documents into <root>/.tolvar,
// without line feeds: what was written and what each file is for. With
// `areas`, context.md is the navigation index and the area files (and
// infra.md when `infra_written`) are listed under it.
std::vector<std::string> scan_summary(const std::filesystem::path& root, bool schemas_written, bool full,
                                      const std::vector<format::Area>& areas, bool infra_written);

}  // namespace tolvar::cli
