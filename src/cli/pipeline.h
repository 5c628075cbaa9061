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
#include "base/scan_error.h"
#include "core/scanner/scanner.h"
#include "core/scanner/work_pool.h"

namespace tolvar::cli {

// The scanner's error when the scan failed, the dictionary loader's when the
// tagging did; each front end words the two its own way.
using PipelineError = std::variant<base::ScanError, base::Error>;

// Scans `root` as given (warnings on standard error), parsing on `pool`,
// then loads the dictionaries (from `dict_dir`, else as the loader finds
// them) and tags the result on the same pool. Not for a task of `pool` to
// call.
base::Result<base::ScanResult, PipelineError> scan_and_tag(const std::filesystem::path& root,
                                                           core::ScanOptions options,
                                                           const std::shared_ptr<core::WorkPool>& pool,
                                                           const std::optional<std::filesystem::path>& dict_dir);

}  // namespace tolvar::cli
