// Tagging a scan with the dictionaries, on the threads that parsed it.
#pragma once

#include <filesystem>
#include <optional>

#include "base/model.h"
#include "base/result.h"
#include "core/scanner/work_pool.h"

namespace tolvar::cli {

// Loads the dictionaries (from `dict_dir`, else as the loader finds them)
// and tags the scan with them: the tags DictionaryMatcher::tag_scan gives,
// worked out a run of neighbouring files per task on `pool`. Fails with the
// loader's error, the scan untouched. Not for a task of `pool` to call.
base::Result<void> tag_with_dictionaries(base::ScanResult& scan, const std::optional<std::filesystem::path>& dict_dir,
                                         core::WorkPool& pool);

}  // namespace tolvar::cli
