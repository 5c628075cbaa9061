// The one way from a project to a scan worth rendering: scan it, then tag
// the result with the convention dictionaries.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "base/error.h"
#include "base/model.h"
#include "base/result.h"
#include "base/warn.h"
#include "base/work_pool.h"
#include "core/scan_error.h"
#include "core/scanner/scanner.h"

namespace tolvar::cli {

// The scanner's error when the scan failed, the dictionary loader's when the
// tagging did; each front end words the two its own way.
using PipelineError = std::variant<core::ScanError, base::Error>;

// Scans `root` as given, parsing on `pool`, and tags the result with the
// dictionaries (from `dict_dir`, else as the loader finds them) on the same
// pool. The scan's warnings go to `warn`, then the dictionary loader's; a
// failed scan fails with the scanner's error whatever the dictionaries,
// else a failed loading with the loader's. Not for a task of `pool` to
// call.
base::Result<base::ScanResult, PipelineError> scan_and_tag(const std::filesystem::path& root,
                                                           core::ScanOptions options,
                                                           const std::shared_ptr<base::WorkPool>& pool,
                                                           const std::optional<std::filesystem::path>& dict_dir,
                                                           const base::Warn& warn = base::warn_to_stderr);

}  // namespace tolvar::cli
