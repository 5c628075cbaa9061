#include "cli/watch/debouncer.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Batch = std::vector<fs::path>;

// Long enough that changes made one right after the other fall within it
// even on a loaded machine.
constexpr std::chrono::milliseconds quiet{1000};

TEST(DebouncerTest, GathersChangesByPathIntoOneBatchAfterTheQuietTime) {
  Channel<WatchMessage> channel;
  Debouncer debouncer(quiet, channel);
  debouncer.add(fs::path("b.ts"));
  debouncer.add(fs::path("a.ts"));
  debouncer.add(fs::path("b.ts"));
  const Clock::time_point last_change = Clock::now();
  debouncer.add(fs::path("a.ts"));

  std::optional<WatchMessage> message = channel.receive();
  const Clock::time_point arrived = Clock::now();
  ASSERT_TRUE(message);
  const Batch* batch = std::get_if<Batch>(&*message);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(*batch, (Batch{"a.ts", "b.ts"}));
  EXPECT_GE(arrived - last_change, quiet);
}

TEST(DebouncerTest, PassesProblemsOnAtOnceAndApart) {
  Channel<WatchMessage> channel;
  Debouncer debouncer(quiet, channel);
  debouncer.add(fs::path("a.ts"));
  debouncer.add(core::make_error("the event queue overflowed"));

  std::optional<WatchMessage> first = channel.receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<core::Error>(*first), core::make_error("the event queue overflowed"));
  std::optional<WatchMessage> second = channel.receive();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<Batch>(*second), Batch{"a.ts"});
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
