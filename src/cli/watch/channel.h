// An unbounded first-in first-out channel from one or more producer threads
// to one consumer thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tolvar::cli {

template <typename T>
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Appends a message; never blocks for room. Messages sent after close()
  // are dropped: nobody will take them.
  void send(T message) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return;
      messages_.push_back(std::move(message));
    }
    ready_.notify_one();
  }

  // The oldest message, waiting (without a time limit) until one arrives;
  // nullopt once the channel is closed and every message has been taken.
  std::optional<T> receive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !messages_.empty(); });
    if (messages_.empty()) return std::nullopt;
    // g++ 12 takes the storage of a variant moved into for uninitialised once
    // this is inlined (a known fault of that release); off for this line only
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
    T message = std::move(messages_.front());
#pragma GCC diagnostic pop
    messages_.pop_front();
    return message;
  }

  // Every message already waiting, oldest first, without waiting for more.
  std::vector<T> receive_waiting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<T> waiting;
    waiting.reserve(messages_.size());
    for (T& message : messages_) waiting.push_back(std::move(message));
    messages_.clear();
    return waiting;
  }

  // The producers are done; the consumer still gets what was sent before.
  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> messages_;
  bool closed_ = false;
};

}  // namespace tolvar::cli
