#include "cli/pipeline.h"

#include <utility>

#include "cli/tagging.h"

namespace tolvar::cli {

base::Result<base::ScanResult, PipelineError> scan_and_tag(const std::filesystem::path& root,
                                                           core::ScanOptions options,
                                                           const std::shared_ptr<base::WorkPool>& pool,
                                                           const std::optional<std::filesystem::path>& dict_dir,
                                                           const base::Warn& warn) {
  // loaded once per scan, as a dictionary directory may change between the
  // scans of a watch; each file is tagged by the worker that parsed it
  ScanTagging tagging(dict_dir, pool->size());
  base::Result<base::ScanResult, core::ScanError> scanned = [&] {
    // a scanner per run: its parser cache is not shared between threads
    core::Scanner scanner(std::move(options), warn, pool);
    return core::scan_project(scanner, root, tagging.hook());
  }();
  // a failed scan says nothing of the dictionaries
  if (!scanned) return base::fail(PipelineError(scanned.error()));
  if (base::Result<void> tagged = tagging.finish(warn); !tagged) return base::fail(PipelineError(tagged.error()));
  return std::move(*scanned);
}

}  // namespace tolvar::cli
