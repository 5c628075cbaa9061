// Where the wall time of `tolvar scan --format json --out FILE` goes, step by
// step, with the same pool, scanner, tagging, renderer and writer the
// command uses. The walk runs on the calling thread while the pool parses,
// so "walk" is how long the calling thread walked and "parse" how much
// longer it then waited for the last parse; every later step runs after the
// one before. One line of seconds per run, then the process's CPU time and
// peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/os.h"
#include "base/text_file.h"
#include "base/warn.h"
#include "base/work_pool.h"
#include "cli/tagging.h"
#include "core/scanner/scanner.h"
#include "dict/loader.h"
#include "format/json_snapshot.h"

namespace {

namespace base = tolvar::base;
namespace cli = tolvar::cli;
namespace core = tolvar::core;
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_phases <root> <output file>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path out = argv[2];

  const Clock::time_point start = Clock::now();
  const auto pool = std::make_shared<base::WorkPool>(base::usable_processor_count());
  if (pool->start_failure()) {
    std::fprintf(stderr, "bench_phases: %s\n", base::render_chain(*pool->start_failure()).c_str());
    return 1;
  }
  // the dictionaries are loaded before the scan, whose workers tag each
  // file they parse; "tag" is the loading and what is left after the scan
  const Clock::time_point tag_load_start = Clock::now();
  cli::ScanTagging tagging(std::nullopt, pool->size());
  const Clock::time_point tag_loaded = Clock::now();
  core::Scanner scanner(core::ScanOptions{}, base::warn_to_stderr, pool);
  base::Result<base::ScanResult, core::ScanError> scanned = core::scan_project(scanner, root, tagging.hook());
  if (!scanned) {
    std::fprintf(stderr, "bench_phases: scan failed: %s\n", core::display(scanned.error()).c_str());
    return 1;
  }
  const core::ScanTimes& times = scanner.last_times();

  const Clock::time_point tag_start = Clock::now();
  if (base::Result<void> tagged = tagging.finish(base::warn_to_stderr); !tagged) {
    std::fprintf(stderr, "bench_phases: %s\n", base::render_chain(tagged.error()).c_str());
    return 1;
  }
  const Clock::time_point tagged = Clock::now();
  // rendered and written as the command does: the file records on the pool,
  // the pieces written one after another
  base::Result<std::vector<std::string>> document =
      tolvar::format::render_json_pieces(*scanned, pool->runner(), pool->size());
  if (!document) {
    std::fprintf(stderr, "bench_phases: %s\n", base::render_chain(document.error()).c_str());
    return 1;
  }
  const std::vector<std::string_view> pieces(document->begin(), document->end());
  const Clock::time_point rendered = Clock::now();
  if (base::Result<void> written = base::write_text_pieces(out, pieces); !written) {
    std::fprintf(stderr, "bench_phases: %s\n", base::render_chain(written.error()).c_str());
    return 1;
  }
  const Clock::time_point wrote = Clock::now();

  // the loading alone, apart from the tagging it is part of above
  const Clock::time_point load_start = Clock::now();
  const bool loaded = static_cast<bool>(tolvar::dict::load_dictionaries(std::nullopt));
  const double load = seconds(load_start, Clock::now());

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "phases: files=%zu start=%.3f walk=%.3f parse=%.3f merge=%.3f bind=%.3f tag=%.3f (load=%.3f%s) "
      "render=%.3f write=%.3f total=%.3f user=%.2f sys=%.2f max_rss_kib=%ld\n",
      scanned->files.size(), seconds(start, tag_load_start) + seconds(tag_loaded, times.started),
      seconds(times.started, times.walked),
      seconds(times.walked, times.parsed), seconds(times.parsed, times.merged), seconds(times.merged, times.bound),
      seconds(tag_load_start, tag_loaded) + seconds(tag_start, tagged), load, loaded ? "" : " failed",
      seconds(tagged, rendered), seconds(rendered, wrote),
      seconds(start, wrote), seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss);
  return 0;
}
