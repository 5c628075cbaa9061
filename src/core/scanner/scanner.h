// The project scan: walk a root, parse its source files and build the result.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"
#include "base/result.h"
#include "base/text_file.h"
#include "base/warn.h"
#include "base/work_pool.h"
#include "core/scan_error.h"
#include "core/syntax/parse.h"

namespace tolvar::core {

struct ScanOptions {
  std::vector<std::string> includes;  // globs: only matching source files are scanned
  std::vector<std::string> excludes;  // globs of paths to leave out
  std::uint64_t max_file_size = 2'097'152;  // bytes; larger source files are passed over
  bool respect_ignore = true;               // skip hidden entries, honour ignore files
  bool follow_links = false;                // the source-file walk follows symbolic links
  ParseBudget parse_budget;                 // a parse that runs out of it skips its file
  // asked before each source file is taken and before the uses are bound:
  // once it answers true (and then always), the rest is left undone and the
  // scan fails; none: never
  std::function<bool()> stop;
};

// What one worker of the pool keeps between the files it parses for a
// scanner: a parser per language and a read buffer.
struct ScanWorker {
  ParserCache parsers;
  base::TextReader reader;
};

// When each step of a scan ended: the walk (the calling thread's share),
// the last parse, putting the records in walk order and sorting them, and
// binding the uses across files. Read by the benchmark.
struct ScanTimes {
  using Clock = std::chrono::steady_clock;
  Clock::time_point started;
  Clock::time_point walked;
  Clock::time_point parsed;
  Clock::time_point merged;
  Clock::time_point bound;
};

// Performs scans, one at a time, parsing on the workers of a pool: the one
// given, which scanners running side by side may share, or else one of its
// own with a worker per logical processor, started on the first scan. Keeps
// each worker's parsers and buffer for its whole life.
class Scanner {
 public:
  explicit Scanner(ScanOptions options = {}, base::Warn warn = base::warn_to_stderr, std::shared_ptr<base::WorkPool> pool = nullptr);

  const ScanOptions& options() const { return options_; }
  const base::Warn& warn() const { return warn_; }

  base::WorkPool& pool();
  // One per worker of pool(), indexed as the pool numbers them.
  std::vector<ScanWorker>& workers();

  // The steps of the last scan that ended; meaningless before one has.
  const ScanTimes& last_times() const { return times_; }
  ScanTimes& last_times() { return times_; }

 private:
  ScanOptions options_;
  base::Warn warn_;
  std::shared_ptr<base::WorkPool> pool_;
  std::vector<ScanWorker> workers_;
  ScanTimes times_;
};

// Called with each record a scan makes, on the worker that made it, before
// the records are put in order and bound: `worker` is the pool's number for
// that worker, so state kept per worker needs no lock. Runs on several
// workers at once; what it throws fails the scan with it.
using RecordHook = std::function<void(base::FileRecord& record, std::size_t worker)>;

// Walks `root` (as given, not resolved) and builds the whole result. A source
// file that cannot be read or parsed is reported through the scanner's Warn
// as "tolvar: skip <path>: <message>" and left out; the warnings come from
// the calling thread, in walk order, however many workers parse. Fails with
// Walk on the first walk error and with Other on a bad include or exclude
// glob. Each record made is handed to `on_record`, when given, where it was
// made. Must not be called from a task of the scanner's own pool.
base::Result<base::ScanResult, core::ScanError> scan_project(Scanner& scanner, const std::filesystem::path& root,
                                                             const RecordHook& on_record = {});

}  // namespace tolvar::core
