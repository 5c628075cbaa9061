#include "cli/watch.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/os.h"
#include "cli/commands.h"
#include "cli/notifier.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// True when `path` lies below `dir` (not `dir` itself: a user who deletes
// the output directory gets it back with the next run).
bool is_inside(const fs::path& path, const fs::path& dir) {
  const fs::path normal_path = path.lexically_normal();
  const fs::path normal_dir = dir.lexically_normal();
  auto path_it = normal_path.begin();
  for (auto dir_it = normal_dir.begin(); dir_it != normal_dir.end(); ++dir_it, ++path_it) {
    if (path_it == normal_path.end() || *path_it != *dir_it) return false;
  }
  return path_it != normal_path.end() && !path_it->empty();
}

}  // namespace

void run_watch_loop(Channel<WatchMessage>& channel, const fs::path& output_dir,
                    const std::function<core::Result<void>()>& rescan, const core::Warn& warn) {
  while (std::optional<WatchMessage> message = channel.receive()) {
    if (const core::Error* error = std::get_if<core::Error>(&*message)) {
      warn("tolvar-watch: " + core::outermost(*error));
      continue;
    }
    std::vector<fs::path>& paths = std::get<std::vector<fs::path>>(*message);
    // every run rewrites the output directory; counting those writes as
    // changes would start the next run, and that one the next, for ever
    std::erase_if(paths, [&](const fs::path& path) { return is_inside(path, output_dir); });
    if (paths.empty()) continue;
    core::Result<void> result = rescan();
    if (!result) warn("tolvar: rescan failed: " + core::outermost(result.error()));
  }
}

core::Result<void> run_watch(const fs::path& root, OutputFormat format, const std::optional<fs::path>& dict_dir,
                             const ScanRunOptions& options) {
  // one pool for every run, rather than threads started and ended per change
  ScanRunOptions run_options = options;
  run_options.pool = std::make_shared<core::WorkPool>(core::usable_processor_count());
  if (run_options.pool->start_failure()) return core::fail(*run_options.pool->start_failure());
  const auto run = [&] { return run_scan(root, format, std::nullopt, dict_dir, run_options); };
  core::Result<void> first = run();
  if (!first) return first;

  Channel<WatchMessage> channel;
  Debouncer debouncer(watch_quiet_time, channel);
  // declared after the debouncer, so stopped before it: nothing feeds a
  // debouncer that is gone
  core::Result<Notifier> notifier =
      start_notifier(root, [&debouncer](NotifierEvent event) { debouncer.add(std::move(event)); });
  if (!notifier) return core::fail(notifier.error());

  run_watch_loop(channel, root / ".tolvar", run, core::warn_to_stderr);
  return core::ok();
}

}  // namespace tolvar::cli
