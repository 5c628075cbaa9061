#include "cli/watch/watch.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "base/os.h"
#include "base/path_parts.h"
#include "base/path_text.h"
#include "cli/commands.h"
#include "cli/watch/notifier.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

void run_watch_loop(Channel<WatchMessage>& channel, const fs::path& root,
                    const std::function<base::Result<void>()>& rescan,
                    const std::function<std::vector<fs::path>()>& hand_on_soon, const base::Warn& warn) {
  const fs::path output_dir = (root / ".tolvar").lexically_normal();
  // looked at later from wherever a rescan left the working directory
  std::error_code absolute_error;
  fs::path output_dir_on_disk = fs::absolute(output_dir, absolute_error);
  if (absolute_error) output_dir_on_disk = output_dir;
  // a change reported for the directory itself, with the stamp the last
  // run left, is that run's making of it; a copy put back in its place
  // (cp -a) keeps its times, but not this stamp
  std::optional<DirectoryStamp> left_by_run = directory_stamp(output_dir_on_disk);
  // every run rewrites the output directory; counting those writes as
  // changes would start the next run, and that one the next, for ever
  const auto users_change = [&](const fs::path& path) {
    const std::optional<fs::path> below = base::path_below(path.lexically_normal(), output_dir);
    if (!below) return true;
    if (!below->empty()) return false;
    // the output directory made (again) by the last run is one of those
    // writes; one that is gone, or that another program made (init, a
    // restored copy), needs a run
    const std::optional<DirectoryStamp> stamp = directory_stamp(output_dir_on_disk);
    return !stamp || stamp != left_by_run;
  };
  bool root_lost = false;
  bool after_run = false;
  bool deferred = false;  // a change of the user's waits for those still gathering
  for (;;) {
    // what came while the last run went on is one backlog: rescanning once
    // gives the outputs that rescanning for each batch in turn would end with
    std::vector<WatchMessage> messages = channel.receive_waiting();
    const bool backlog = after_run && !messages.empty();
    after_run = false;
    if (messages.empty()) {
      std::optional<WatchMessage> first = channel.receive();
      if (!first) break;
      messages = channel.receive_waiting();
      messages.insert(messages.begin(), std::move(*first));
    }
    bool changed = deferred;
    deferred = false;
    for (WatchMessage& message : messages) {
      if (const base::Error* error = std::get_if<base::Error>(&message)) {
        warn("tolvar-watch: " + base::outermost(*error));
      } else if (const RootChange* change = std::get_if<RootChange>(&message)) {
        root_lost = *change == RootChange::Lost;
        // changes before the root went are of a tree that is gone
        if (root_lost) changed = false;
        warn("tolvar-watch: " + base::path_display(root) +
             (root_lost ? " was removed or moved away; waiting for it to come back" : " is back; watching it again"));
      } else {
        const std::vector<fs::path>& paths = std::get<std::vector<fs::path>>(message);
        changed = changed || std::any_of(paths.begin(), paths.end(), users_change);
      }
    }
    if (!changed || root_lost) continue;
    // the backlog's batches fell due one by one while the run went on; with
    // changes of the user's still gathering the tree is not quiet yet, and
    // running now would leave those to one more run. They come once it is,
    // or, while changes never stop, the quiet time after the run ended: a
    // run longer than the longest wait would otherwise be followed by idle
    // time until the batch's own longest wait was up.
    const auto still_gathering = [&] {
      const std::vector<fs::path> held = hand_on_soon();
      return std::any_of(held.begin(), held.end(), users_change);
    };
    if (backlog && still_gathering()) {
      deferred = true;
      continue;
    }
    base::Result<void> result = rescan();
    after_run = true;
    left_by_run = directory_stamp(output_dir_on_disk);
    if (!result) warn("tolvar: rescan failed: " + base::outermost(result.error()));
  }
}

base::Result<void> run_watch(const fs::path& root, OutputFormat format, const std::optional<fs::path>& dict_dir,
                             const ScanRunOptions& options) {
  // one pool for every run, rather than threads started and ended per change
  ScanRunOptions run_options = options;
  run_options.pool = std::make_shared<base::WorkPool>(base::usable_processor_count());
  if (run_options.pool->start_failure()) return base::fail(*run_options.pool->start_failure());
  std::error_code error;
  const fs::path start_dir = fs::current_path(error);
  const auto run = [&] {
    // a relative root whose directory, or one above it, was removed and
    // made again (a branch switch, a fresh clone) is found in the new one
    if (root.is_relative() && !start_dir.empty()) {
      std::error_code ignored;
      fs::current_path(start_dir, ignored);
    }
    return run_scan(root, format, std::nullopt, dict_dir, run_options);
  };
  base::Result<void> first = run();
  if (!first) return first;

  Channel<WatchMessage> channel;
  Debouncer debouncer(watch_times, channel);
  if (debouncer.start_failure()) return base::fail(*debouncer.start_failure());
  // declared after the debouncer, so stopped before it: nothing feeds a
  // debouncer that is gone
  base::Result<Notifier> notifier =
      start_notifier(root, [&debouncer](NotifierEvent event) { debouncer.add(std::move(event)); });
  if (!notifier) return base::fail(notifier.error());

  run_watch_loop(
      channel, root, run, [&debouncer] { return debouncer.hand_on_soon(); }, base::warn_to_stderr);
  return base::ok();
}

}  // namespace tolvar::cli
