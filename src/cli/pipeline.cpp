#include "cli/pipeline.h"

#include <utility>

#include "base/warn.h"
#include "cli/tagging.h"

namespace tolvar::cli {

base::Result<base::ScanResult, PipelineError> scan_and_tag(const std::filesystem::path& root,
                                                           core::ScanOptions options,
                                                           const std::shared_ptr<core::WorkPool>& pool,
                                                           const std::optional<std::filesystem::path>& dict_dir) {
  base::Result<base::ScanResult, base::ScanError> scanned = [&] {
    // a scanner per run: its parser cache is not shared between threads
    core::Scanner scanner(std::move(options), base::warn_to_stderr, pool);
    return core::scan_project(scanner, root);
  }();
  if (!scanned) return base::fail(PipelineError(scanned.error()));
  if (base::Result<void> tagged = tag_with_dictionaries(*scanned, dict_dir, *pool); !tagged) {
    return base::fail(PipelineError(tagged.error()));
  }
  return std::move(*scanned);
}

}  // namespace tolvar::cli
