#include "cli/watch/debouncer.h"

#include <algorithm>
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

Debouncer::Debouncer(DebounceTimes times, Channel<WatchMessage>& out, DebounceClock clock,
                     const base::ThreadStarter& start)
    : times_(times), out_(out), clock_(std::move(clock)) {
  // started last, once every member it reads exists
  base::Result<std::thread> thread = base::start_worker_thread(start, [this] { run(); });
  if (thread) {
    thread_ = std::move(*thread);
  } else {
    start_failure_ = thread.error();
  }
}

Debouncer::~Debouncer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  out_.close();
}

void Debouncer::add(NotifierEvent event) {
  bool wake = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fs::path* path = std::get_if<fs::path>(&event)) {
      const TimePoint now = clock_.now();
      // a change only pushes the deadlines already waited for later, so the
      // thread needs waking only when it was waiting for nothing
      wake = changed_.empty();
      if (wake) due_at_latest_ = now + times_.longest;
      changed_.insert(std::move(*path));
      latest_change_ = now;
    } else if (const base::Error* error = std::get_if<base::Error>(&event)) {
      notices_.emplace_back(*error);
    } else {
      const RootChange change = std::get<RootChange>(event);
      // changes of a tree that is gone would only start a scan that fails
      if (change == RootChange::Lost) changed_.clear();
      notices_.emplace_back(change);
    }
  }
  if (wake) wake_.notify_one();
}

std::vector<fs::path> Debouncer::hand_on_soon() {
  std::vector<fs::path> held;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (changed_.empty()) return held;
    due_at_latest_ = std::min(due_at_latest_, clock_.now() + times_.quiet);
    held.assign(changed_.begin(), changed_.end());
  }
  // the thread may be waiting for the later deadline
  wake_.notify_one();
  return held;
}

std::vector<fs::path> Debouncer::take_due(TimePoint now) {
  std::vector<fs::path> due;
  if (changed_.empty()) return due;
  // a path rewritten more often than the quiet time (a log, an autosave)
  // would hold back a batch that waited only for quiet paths for ever, so
  // at the longest wait every changed path goes
  if (now < latest_change_ + times_.quiet && now < due_at_latest_) return due;
  due.assign(changed_.begin(), changed_.end());
  changed_.clear();
  return due;
}

std::optional<Debouncer::TimePoint> Debouncer::next_wake() const {
  if (changed_.empty()) return std::nullopt;
  return std::min(latest_change_ + times_.quiet, due_at_latest_);
}

void Debouncer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    while (!notices_.empty()) {
      out_.send(std::move(notices_.front()));
      notices_.pop_front();
    }
    std::vector<fs::path> due = take_due(clock_.now());
    if (!due.empty()) out_.send(std::move(due));
    clock_.wait(lock, wake_, next_wake());
  }
}

}  // namespace tolvar::cli
