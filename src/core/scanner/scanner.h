// The project scan: walk a root, parse its source files and build the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"
#include "base/result.h"
#include "base/scan_error.h"
#include "core/syntax/parse.h"
#include "base/warn.h"

namespace tolvar::core {

struct ScanOptions {
  std::vector<std::string> includes;  // globs: only matching source files are scanned
  std::vector<std::string> excludes;  // globs of paths to leave out
  std::uint64_t max_file_size = 2'097'152;  // bytes; larger source files are passed over
  bool respect_ignore = true;               // skip hidden entries, honour ignore files
  bool follow_links = false;                // the source-file walk follows symbolic links
  ParseBudget parse_budget;                 // a parse that runs out of it skips its file
};

// Performs scans; keeps one parser per language for its whole life.
class Scanner {
 public:
  explicit Scanner(ScanOptions options = {}, Warn warn = warn_to_stderr);

  const ScanOptions& options() const { return options_; }
  const Warn& warn() const { return warn_; }

  ParserCache& parsers() { return parsers_; }

 private:
  ScanOptions options_;
  Warn warn_;
  ParserCache parsers_;
};

// Walks `root` (as given, not resolved) and builds the whole result. A source
// file that cannot be read or parsed is reported through the scanner's Warn
// as "tolvar: skip <path>: <message>" and left out. Fails with Walk on the
// first walk error and with Other on a bad include or exclude glob.
Result<ScanResult, ScanError> scan_project(Scanner& scanner, const std::filesystem::path& root);

}  // namespace tolvar::core
