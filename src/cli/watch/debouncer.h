// Turns the notifier's stream of raw changes into batches: the changed paths
// are handed on together once the watched tree has been quiet for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>
#include <vector>

#include "base/adapters/thread.h"
#include "base/error.h"
#include "cli/watch/channel.h"
#include "cli/watch/notifier.h"

namespace tolvar::cli {

// What the watch loop receives: the paths that became due together, each
// once; or a problem of the notifier or a change of the root, passed on at
// once on its own.
using WatchMessage = std::variant<std::vector<std::filesystem::path>, base::Error, RootChange>;

// Where the debouncer reads the time and waits for it to pass. Watching uses
// the steady clock; a test hands in a clock it moves itself.
struct DebounceClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  // Blocks with `lock` released until `deadline` (none: no limit) or until
  // `wake` is notified; may return early.
  std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                     std::optional<std::chrono::steady_clock::time_point> deadline)>
      wait;
};

DebounceClock steady_debounce_clock();

struct DebounceTimes {
  // A batch goes once no path has changed for this long.
  std::chrono::milliseconds quiet{0};
  // Changes that keep coming delay a batch at most this long after its first
  // change; then every changed path goes, even one that is changing still.
  std::chrono::milliseconds longest{0};
};

class Debouncer {
 public:
  // Starts the debouncer's thread with `start`; it sends into `out` until
  // the debouncer is destroyed. `out` must outlive it.
  Debouncer(DebounceTimes times, Channel<WatchMessage>& out, DebounceClock clock = steady_debounce_clock(),
            const base::ThreadStarter& start = base::start_thread);
  // Stops the thread, drops changes not yet due and closes `out`.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Why the thread could not be started: "starting a worker thread" and the
  // system's reason. A debouncer with a failure never sends a batch.
  const std::optional<base::Error>& start_failure() const { return start_failure_; }

  // Takes one report of the notifier; callable from any thread. A lost root
  // drops the changes not yet due: there is nothing left to scan.
  void add(NotifierEvent event);

  // The changed paths not handed on yet: a batch with them (or, should the
  // root be lost, its notice) is still to come, and now comes within the
  // quiet time at the latest, even if changes keep coming.
  std::vector<std::filesystem::path> hand_on_soon();

 private:
  using TimePoint = std::chrono::steady_clock::time_point;

  void run();
  std::vector<std::filesystem::path> take_due(TimePoint now);
  std::optional<TimePoint> next_wake() const;

  const DebounceTimes times_;
  Channel<WatchMessage>& out_;
  const DebounceClock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::filesystem::path> changed_;  // not yet handed on
  TimePoint latest_change_;                  // of any path not yet handed on
  TimePoint due_at_latest_;  // of the batch now gathering; set while changed_ is not empty
  std::deque<WatchMessage> notices_;
  bool stopping_ = false;
  std::optional<base::Error> start_failure_;
  std::thread thread_;
};

}  // namespace tolvar::cli
