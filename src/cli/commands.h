// The bodies of the subcommands scan, init and mcp, and the options of one
// scan run, which watch repeats.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/work_pool.h"
#include "cli/args.h"
#include "base/result.h"

namespace tolvar::cli {

// The options of `scan` and `watch` that shape one run of the pipeline.
struct ScanRunOptions {
  std::vector<std::string> includes;  // globs, in command-line order
  std::vector<std::string> excludes;  // globs, in command-line order
  bool no_schemas = false;
  bool full = false;  // always false for watch
  SplitMode split = SplitMode::Auto;
  // the threads that parse and tag; none: the run starts its own
  std::shared_ptr<base::WorkPool> pool;
};

// Scans `root` once and writes the result: one document to `out` or to
// .tolvar/context.json (json, or any `out`) with the line "tolvar: wrote
// <path>"; else conventions.md, schemas.md and context.md in .tolvar, the
// removal of stale generated files there, and the summary on standard error.
// Fails with "scanning <root>" and the scanner's error, the dictionaries'
// error, or the system's error of the first write that fails.
base::Result<void> run_scan(const std::filesystem::path& root, OutputFormat format,
                            const std::optional<std::filesystem::path>& out,
                            const std::optional<std::filesystem::path>& dict_dir, const ScanRunOptions& options);

// Creates <root>/.tolvar with its parents and an empty .gitkeep in it when
// nothing exists there yet; prints "tolvar: initialised <dir>" on standard
// error. Fails with the system's error, or when .tolvar is a symbolic link.
base::Result<void> run_init(const std::filesystem::path& root);

// Serves the tools over standard input and output until the input closes.
base::Result<void> run_mcp(const std::optional<std::filesystem::path>& dict_dir);

}  // namespace tolvar::cli
