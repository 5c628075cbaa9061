#include "cli/watch/debouncer.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using Batch = std::vector<fs::path>;

// A clock that stands still until the test moves it. Moving it lets the
// debouncer's thread look at the new time and waits until it sleeps again,
// so whatever it sends for that time is in the channel when `advance`
// returns.
class ManualClock {
 public:
  DebounceClock clock() {
    return {
        .now =
            [this] {
              const std::lock_guard<std::mutex> lock(mutex_);
              return now_;
            },
        .wait =
            [this](std::unique_lock<std::mutex>& lock, std::condition_variable& wake, std::optional<TimePoint>) {
              {
                const std::lock_guard<std::mutex> guard(mutex_);
                sleeper_ = Sleeper{lock.mutex(), &wake};
                ++sleeps_;
              }
              slept_.notify_all();
              wake.wait(lock);
              const std::lock_guard<std::mutex> guard(mutex_);
              sleeper_.reset();
            },
    };
  }

  // Moves the time on by `step` and lets the debouncer act on it.
  void advance(milliseconds step) {
    std::unique_lock<std::mutex> lock(mutex_);
    slept_.wait(lock, [this] { return sleeper_.has_value(); });
    now_ += step;
    const Sleeper sleeper = *sleeper_;
    const int sleeps = sleeps_;
    lock.unlock();
    {
      // taken so that the notification cannot fall between the sleeper's
      // check and its wait
      const std::lock_guard<std::mutex> guard(*sleeper.mutex);
      sleeper.wake->notify_all();
    }
    lock.lock();
    slept_.wait(lock, [&] { return sleeps_ > sleeps && sleeper_.has_value(); });
  }

 private:
  struct Sleeper {
    std::mutex* mutex;
    std::condition_variable* wake;
  };
  std::mutex mutex_;
  std::condition_variable slept_;
  TimePoint now_{};
  std::optional<Sleeper> sleeper_;
  int sleeps_ = 0;
};

constexpr milliseconds quiet{250};

// The batches in the channel now; a problem shows as its message.
std::vector<Batch> batches_waiting(Channel<WatchMessage>& channel) {
  std::vector<Batch> batches;
  for (WatchMessage& message : channel.receive_waiting()) {
    if (Batch* batch = std::get_if<Batch>(&message)) {
      batches.push_back(std::move(*batch));
    } else {
      batches.push_back({"(not a batch)"});
    }
  }
  return batches;
}

TEST(DebouncerTest, GathersChangesByPathIntoOneBatchAfterTheQuietTime) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(quiet, channel, time.clock());
  debouncer.add(fs::path("b.ts"));
  debouncer.add(fs::path("a.ts"));
  debouncer.add(fs::path("b.ts"));
  time.advance(milliseconds(249));
  EXPECT_EQ(batches_waiting(channel), std::vector<Batch>{});
  time.advance(milliseconds(1));
  EXPECT_EQ(batches_waiting(channel), (std::vector<Batch>{{"a.ts", "b.ts"}}));
  time.advance(milliseconds(1000));
  EXPECT_EQ(batches_waiting(channel), std::vector<Batch>{});
}

TEST(DebouncerTest, PassesProblemsOnAtOnceAndApart) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(quiet, channel, time.clock());
  debouncer.add(fs::path("a.ts"));
  debouncer.add(core::make_error("the event queue overflowed"));
  time.advance(milliseconds(0));
  std::vector<WatchMessage> first = channel.receive_waiting();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(std::get<core::Error>(first[0]), core::make_error("the event queue overflowed"));
  time.advance(quiet);
  EXPECT_EQ(batches_waiting(channel), std::vector<Batch>{Batch{"a.ts"}});
}

TEST(DebouncerTest, ClosesTheChannelWhenDestroyedAndDropsChangesNotYetDue) {
  Channel<WatchMessage> channel;
  {
    Debouncer debouncer(std::chrono::hours(1), channel);
    debouncer.add(fs::path("a.ts"));
  }
  EXPECT_FALSE(channel.receive());
}

}  // namespace
}  // namespace tolvar::cli
