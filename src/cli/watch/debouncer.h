// Turns the notifier's stream of raw changes into batches: the changed paths
// are handed on together once the watched tree has been quiet for a while.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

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
  // A batch goes once no path has changed for this long, and no path goes
  // sooner than this after its own last change.
  std::chrono::milliseconds quiet{0};
  // Changes that keep coming delay a batch at most this long after its first
  // change (or after the batch before it); then the paths that are due go.
  std::chrono::milliseconds longest{0};
};

class Debouncer {
 public:
  // Starts the debouncer's thread, which sends into `out` until the
  // debouncer is destroyed; `out` must outlive it.
  Debouncer(DebounceTimes times, Channel<WatchMessage>& out, DebounceClock clock = steady_debounce_clock());
  // Stops the thread, drops changes not yet due and closes `out`.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Takes one report of the notifier; callable from any thread. A lost root
  // drops the changes not yet due: there is nothing left to scan.
  void add(NotifierEvent event);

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
  std::map<std::filesystem::path, TimePoint> last_change_;  // per path not yet handed on
  TimePoint latest_change_;                                  // of any path not yet handed on
  TimePoint batch_start_;  // when the batch now gathering began; set while last_change_ is not empty
  std::deque<WatchMessage> notices_;
  bool stopping_ = false;
  std::thread thread_;  // declared last: it starts once the rest exists
};

}  // namespace tolvar::cli
