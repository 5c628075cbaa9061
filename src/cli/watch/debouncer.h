// Turns the notifier's stream of raw changes into batches: a changed path is
// handed on once it has seen no further change for a quiet time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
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

class Debouncer {
 public:
  // Starts the debouncer's thread, which sends into `out` until the
  // debouncer is destroyed; `out` must outlive it.
  Debouncer(std::chrono::milliseconds quiet_time, Channel<WatchMessage>& out);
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
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::filesystem::path, std::chrono::steady_clock::time_point> last_change_;
  std::deque<core::Error> errors_;
  bool stopping_ = false;
  std::thread thread_;  // declared last: it starts once the rest exists
};

}  // namespace tolvar::cli
