// Turns the notifier's stream of raw changes into batches: a changed path is
// handed on once it has seen no further change for a quiet time.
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
// once, or a problem of the notifier, passed on at once on its own.
using WatchMessage = std::variant<std::vector<std::filesystem::path>, core::Error>;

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

class Debouncer {
 public:
  // Starts the debouncer's thread, which sends into `out` until the
  // debouncer is destroyed; `out` must outlive it.
  Debouncer(std::chrono::milliseconds quiet_time, Channel<WatchMessage>& out,
            DebounceClock clock = steady_debounce_clock());
  // Stops the thread, drops changes not yet due and closes `out`.
  ~Debouncer();
  Debouncer(const Debouncer&) = delete;
  Debouncer& operator=(const Debouncer&) = delete;

  // Takes one report of the notifier; callable from any thread.
  void add(NotifierEvent event);

 private:
  void run();

  const std::chrono::milliseconds quiet_time_;
  Channel<WatchMessage>& out_;
  const DebounceClock clock_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::filesystem::path, std::chrono::steady_clock::time_point> last_change_;
  std::deque<core::Error> errors_;
  bool stopping_ = false;
  std::thread thread_;  // declared last: it starts once the rest exists
};

}  // namespace tolvar::cli
