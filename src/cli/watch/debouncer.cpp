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

Debouncer::Debouncer(DebounceTimes times, Channel<WatchMessage>& out, DebounceClock clock)
    : times_(times), out_(out), clock_(std::move(clock)), thread_([this] { run(); }) {}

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
      const TimePoint now = clock_.now();
      // a change only pushes the deadlines already waited for later, so the
      // thread needs waking only when it was waiting for nothing
      wake = last_change_.empty();
      if (wake) batch_start_ = now;
      last_change_[std::move(*path)] = now;
      latest_change_ = now;
    } else if (const base::Error* error = std::get_if<base::Error>(&event)) {
      notices_.emplace_back(*error);
    } else {
      const RootChange change = std::get<RootChange>(event);
      // changes of a tree that is gone would only start a scan that fails
      if (change == RootChange::Lost) last_change_.clear();
      notices_.emplace_back(change);
    }
  }
  if (wake) wake_.notify_one();
}

std::vector<fs::path> Debouncer::take_due(TimePoint now) {
  std::vector<fs::path> due;
  if (last_change_.empty()) return due;
  if (now >= latest_change_ + times_.quiet) {
    due.reserve(last_change_.size());
    for (auto& [path, changed] : last_change_) due.push_back(path);
    last_change_.clear();
    return due;
  }
  if (now < batch_start_ + times_.longest) return due;
  // changes keep coming: what has been quiet long enough goes now, the
  // rest starts the next batch
  for (auto it = last_change_.begin(); it != last_change_.end();) {
    if (it->second + times_.quiet <= now) {
      due.push_back(it->first);
      it = last_change_.erase(it);
    } else {
      ++it;
    }
  }
  if (!due.empty()) batch_start_ = now;
  return due;
}

std::optional<Debouncer::TimePoint> Debouncer::next_wake() const {
  if (last_change_.empty()) return std::nullopt;
  const TimePoint quiet_end = latest_change_ + times_.quiet;
  const TimePoint longest_end = batch_start_ + times_.longest;
  if (quiet_end <= longest_end) return quiet_end;
  TimePoint first_due = quiet_end;
  for (const auto& [path, changed] : last_change_) first_due = std::min(first_due, changed + times_.quiet);
  return std::max(longest_end, first_due);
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
