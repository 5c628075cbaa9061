#include "base/thread_time.h"

#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace tolvar::base {

// A parse's budget is counted on this clock, so the work of other threads,
// which a busy machine adds, must not show on it.
TEST(ThreadTimeTest, CountsTheCallingThreadsOwnWorkAlone) {
  using std::chrono::milliseconds;
  using std::chrono::nanoseconds;
  const std::optional<nanoseconds> before = thread_processor_time();
  ASSERT_TRUE(before);

  std::optional<nanoseconds> worked;
  std::thread worker([&] {
    const std::optional<nanoseconds> start = thread_processor_time();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::optional<nanoseconds> now = start; start && now && std::chrono::steady_clock::now() < give_up;
         now = thread_processor_time()) {
      if (*now - *start >= milliseconds(100)) {
        worked = *now - *start;
        break;
      }
    }
  });
  worker.join();
  ASSERT_TRUE(worked) << "the worker's own clock never reached 100 ms";

  const std::optional<nanoseconds> after = thread_processor_time();
  ASSERT_TRUE(after);
  EXPECT_LT(*after - *before, *worked / 2);
}

}  // namespace tolvar::base
