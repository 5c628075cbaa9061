#include "cli/watch/debouncer.h"

#include <optional>
#include <utility>

namespace tolvar::cli {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

DebounceClock steady_debounce_clock() {
  return {
      .now = [] { return Clock::now(); },
      .wait =
          [](std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
             std::optional<Clock::time_point> deadline) {
            if (deadline) {
              wake.wait_until(lock, *deadline);
            } else {
              wake.wait(lock);
            }
          },
  };
}

Debouncer::Debouncer(std::chrono::milliseconds quiet_time, Channel<WatchMessage>& out, DebounceClock clock)
    : quiet_time_(quiet_time), out_(out), clock_(std::move(clock)), thread_([this] { run(); }) {}

Debouncer::~Debouncer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
  out_.close();
}

void Debouncer::add(NotifierEvent event) {
  bool wake = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fs::path* path = std::get_if<fs::path>(&event)) {
      // every deadline already waited for comes before this one, so the
      // thread needs waking only when it was waiting for nothing
      wake = last_change_.empty();
      last_change_[std::move(*path)] = clock_.now();
    } else {
      errors_.push_back(std::move(std::get<core::Error>(event)));
    }
  }
  if (wake) wake_.notify_one();
}

void Debouncer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    while (!errors_.empty()) {
      out_.send(std::move(errors_.front()));
      errors_.pop_front();
    }
    const Clock::time_point now = clock_.now();
    std::vector<fs::path> due;
    std::optional<Clock::time_point> next;
    for (auto it = last_change_.begin(); it != last_change_.end();) {
      const Clock::time_point deadline = it->second + quiet_time_;
      if (deadline <= now) {
        due.push_back(it->first);
        it = last_change_.erase(it);
      } else {
        if (!next || deadline < *next) next = deadline;
        ++it;
      }
    }
    if (!due.empty()) out_.send(std::move(due));
    // with nothing pending there is no deadline: sleep until woken. Past a
    // deadline, wait a little longer, so that the paths of one action (the
    // two names of a rename, the files of a checkout) come due together
    // and start one run rather than several
    clock_.wait(lock, wake_, next ? std::optional(*next + quiet_time_ / 4) : std::nullopt);
  }
}

}  // namespace tolvar::cli
