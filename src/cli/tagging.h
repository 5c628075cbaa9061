// Tagging a scan with the dictionaries, on the threads that parsed it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/model.h"
#include "base/result.h"
#include "base/warn.h"
#include "base/work_pool.h"
#include "core/scanner/scanner.h"

namespace tolvar::dict {
class DictionaryMatcher;
class FileTagger;
}  // namespace tolvar::dict

namespace tolvar::cli {

// The dictionaries of one scan (from `dict_dir`, else as the loader finds
// them), loaded before it starts so that the worker that parsed a file tags
// it at once, while the others still parse: each file's tags depend on that
// file alone, so they are those a tagging of the finished scan gives. What the
// loader would have said is held back until the scan is done, so that it
// comes after the scan's own warnings, as it would had the loading waited.
class ScanTagging {
 public:
  // Loads the dictionaries, for a scan on a pool of `workers`.
  ScanTagging(const std::optional<std::filesystem::path>& dict_dir, std::size_t workers);
  ~ScanTagging();
  ScanTagging(const ScanTagging&) = delete;
  ScanTagging& operator=(const ScanTagging&) = delete;

  // Tags one record, for the scan to call on the worker that made it; empty
  // when there is nothing to tag with (the loading failed or found no entry).
  core::RecordHook hook();

  // For after a scan that succeeded: the loader's warnings on `warn`, then
  // the loader's error if it failed.
  base::Result<void> finish(const base::Warn& warn);

 private:
  std::vector<std::string> warnings_;
  std::optional<base::Error> failure_;
  std::unique_ptr<const dict::DictionaryMatcher> matcher_;
  std::vector<dict::FileTagger> taggers_;  // one per worker
};

}  // namespace tolvar::cli
