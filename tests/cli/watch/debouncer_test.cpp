/*
 * Drives Debouncer with a clock moved by hand to check when path changes become batches on a
 * Channel<WatchMessage>. The debouncer runs its own thread that reads time through the
 * DebounceClock it is given. ManualClock's wait blocks that thread until advance moves the time,
 * and advance returns only once the thread sleeps again, so the channel can be read right after.
 * play feeds a script of Steps, and the tests cover the quiet time, the longest wait, problems and
 * root changes passed on at once, hand_on_soon, a thread that cannot start, and destruction.
 */
#include "cli/watch/debouncer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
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
    // The closures capture this, so ManualClock must outlive any Debouncer using it; the tests
    // declare it first so it is destroyed last.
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
                // Records the debouncer's mutex and condition variable so advance can wake it, and
                // counts the sleep so advance can tell a new sleep from the one it woke.
                sleeper_ = Sleeper{lock.mutex(), &wake};
                ++sleeps_;
              }
              slept_.notify_all();
              // lock is the debouncer's own lock, held on entry and released while asleep.
              wake.wait(lock);
              const std::lock_guard<std::mutex> guard(mutex_);
              // Cleared on waking, so advance cannot take the sleep it just ended for a new one.
              sleeper_.reset();
            },
    };
  }

  // Moves the time on by `step` and lets the debouncer act on it.
  void advance(milliseconds step) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the thread is asleep, such as just after construction, before its first sleep.
    slept_.wait(lock, [this] { return sleeper_.has_value(); });
    now_ += step;
    const Sleeper sleeper = *sleeper_;
    const int sleeps = sleeps_;
    // The thread takes mutex_ while holding its own lock, so holding mutex_ while taking the
    // sleeper's mutex could deadlock; it is released first.
    lock.unlock();
    {
      // taken so that the notification cannot fall between the sleeper's
      // check and its wait
      const std::lock_guard<std::mutex> guard(*sleeper.mutex);
      sleeper.wake->notify_all();
    }
    lock.lock();
    // Returns only after a new sleep, counted by sleeps_, by which time anything due at the new
    // time is already in the channel.
    slept_.wait(lock, [&] { return sleeps_ > sleeps && sleeper_.has_value(); });
  }

 private:
  // Points at the debouncer's own mutex and condition variable, valid only while it sleeps.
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

// A batch goes 250 ms after the tree's last change, or 3000 ms after the batch's first change if
// changes keep coming, as the cases below show.
constexpr DebounceTimes times{.quiet = milliseconds(250), .longest = milliseconds(3000)};

// The batches in the channel now; anything else shows as one marker path.
std::vector<Batch> batches_waiting(Channel<WatchMessage>& channel) {
  std::vector<Batch> batches;
  // Non-batch messages become one-path marker batches, so a whole sequence of messages compares as
  // one vector.
  for (WatchMessage& message : channel.receive_waiting()) {
    if (Batch* batch = std::get_if<Batch>(&message)) {
      batches.push_back(std::move(*batch));
    } else if (const RootChange* change = std::get_if<RootChange>(&message)) {
      batches.push_back({*change == RootChange::Lost ? "(root lost)" : "(root back)"});
    } else {
      batches.push_back({"(problem)"});
    }
  }
  return batches;
}

// One step of a case: at `at` (milliseconds from the start) the debouncer
// gets `change` (none: no change) and has then sent `sent`.
struct Step {
  // Milliseconds from the start, not from the previous step.
  int at;
  std::optional<NotifierEvent> change;
  std::vector<Batch> sent;
};

void play(const std::vector<Step>& steps) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(times, channel, time.clock());
  int now = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    // The clock moves by the difference from the previous step, so steps must be in time order.
    time.advance(milliseconds(step.at - now));
    now = step.at;
    if (step.change) debouncer.add(*step.change);
    // The zero step lets the thread take in the change and send anything due now before the
    // channel is read.
    time.advance(milliseconds(0));
    EXPECT_EQ(batches_waiting(channel), step.sent);
  }
}

TEST(DebouncerTest, HandsChangesOnTogetherOnceTheTreeIsQuiet) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const fs::path a = "a.ts";
  const fs::path b = "b.ts";
  const Case cases[] = {
      {"one path, each once, after the quiet time",
       {{0, b, {}}, {0, a, {}}, {0, b, {}}, {249, {}, {}}, {250, {}, {{a, b}}}, {5000, {}, {}}}},
      {"a path waits for the quiet time after the tree's last change",
       {{0, a, {}}, {200, b, {}}, {449, {}, {}}, {450, {}, {{a, b}}}}},
      {"a later change of a path delays the batch",
       {{0, a, {}}, {200, a, {}}, {449, {}, {}}, {450, {}, {{a}}}}},
      {"changes of a lost root are dropped; the root's own report is not",
       {{0, a, {}},
        {100, RootChange::Lost, {{"(root lost)"}}},
        {1000, {}, {}},
        {1000, RootChange::Back, {{"(root back)"}}},
        {1000, fs::path("."), {}},
        {1250, {}, {{"."}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play(c.steps);
  }
}

TEST(DebouncerTest, ChangesThatKeepComingGiveEveryChangedPathAtTheLongestWait) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const fs::path a = "a.ts";
  const fs::path b = "b.ts";
  const fs::path c = "c.ts";
  // `path` changed every `every` ms from `from` to `to`, with `sent` added
  // at the times given
  const auto changes = [](const fs::path& path, int from, int to, int every, std::map<int, std::vector<Batch>> sent) {
    std::vector<Step> steps;
    for (int at = from; at <= to; at += every) steps.push_back({at, path, sent[at]});
    return steps;
  };
  // the steps of both, in the order of their times
  const auto with = [](std::vector<Step> steps, const std::vector<Step>& more) {
    steps.insert(steps.end(), more.begin(), more.end());
    // stable_sort keeps steps with the same time in the order given.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& x, const Step& y) { return x.at < y.at; });
    return steps;
  };

  // two paths in turn, each quiet for 200 ms between its changes
  std::vector<Step> in_turn{{0, a, {}}};
  for (int at = 200; at <= 5800; at += 200) {
    // a at 0, then b at odd multiples of 200 and c at even ones: each path waits 400 ms between
    // changes, but the tree changes every 200 ms, so the quiet time never passes.
    in_turn.push_back({at, (at / 200) % 2 == 1 ? b : c, {}});
    // At 3000 the longest wait since a's change at 0 ends, sending a, b and c.
    if (at == 3000) in_turn.back().sent = {{a, b, c}};
  }

  const Case cases[] = {
      {"one path rewritten every 100 ms: a batch every 3 s while it goes on, one when it stops",
       with(changes(a, 0, 8000, 100, {{3000, {{a}}}, {6000, {{a}}}}), {{8249, {}, {}}, {8250, {}, {{a}}}})},
      {"a busy path and a quiet one go together",
       with(changes(a, 0, 3400, 100, {{3000, {{a, b}}}}), {{1050, b, {}}, {3649, {}, {}}, {3650, {}, {{a}}}})},
      {"paths that are each quiet a while, but never the tree",
       with(in_turn, {{6000, {}, {{b, c}}}, {10000, {}, {}}})},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    play(each.steps);
  }
}

TEST(DebouncerTest, PassesProblemsOnAtOnceAndApart) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(times, channel, time.clock());
  debouncer.add(fs::path("a.ts"));
  // The error arrives while a.ts is gathering.
  debouncer.add(base::make_error("the event queue overflowed"));
  time.advance(milliseconds(0));
  std::vector<WatchMessage> first = channel.receive_waiting();
  // Only the error is sent at once; the pending path is not sent with it.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(std::get<base::Error>(first[0]), base::make_error("the event queue overflowed"));
  time.advance(times.quiet);
  // After the quiet time a.ts is sent on its own, not dropped by the error.
  EXPECT_EQ(batches_waiting(channel), std::vector<Batch>{Batch{"a.ts"}});
}

TEST(DebouncerTest, SaysWhetherChangesAreGatheringUntilTheyAreHandedOnOrDropped) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(times, channel, time.clock());
  // Nothing is gathering, so the list is empty.
  EXPECT_EQ(debouncer.hand_on_soon(), Batch{});
  debouncer.add(base::make_error("the event queue overflowed"));
  time.advance(milliseconds(0));
  // An error alone gathers no paths.
  EXPECT_EQ(debouncer.hand_on_soon(), Batch{});
  debouncer.add(fs::path("b.ts"));
  debouncer.add(fs::path("a.ts"));
  debouncer.add(fs::path("b.ts"));
  time.advance(milliseconds(249));
  // Gathered paths come back sorted and each once, before the batch is due at 250.
  EXPECT_EQ(debouncer.hand_on_soon(), (Batch{"a.ts", "b.ts"}));
  time.advance(milliseconds(1));
  // At 250 the batch was sent, so nothing is gathering any more.
  EXPECT_EQ(debouncer.hand_on_soon(), Batch{});
  debouncer.add(fs::path("a.ts"));
  debouncer.add(RootChange::Lost);
  // Losing the root drops the gathered a.ts, leaving nothing.
  EXPECT_EQ(debouncer.hand_on_soon(), Batch{});
}

TEST(DebouncerTest, WhenAskedHandsOnWithinTheQuietTimeThoughChangesKeepComing) {
  ManualClock time;
  Channel<WatchMessage> channel;
  Debouncer debouncer(times, channel, time.clock());
  const fs::path a = "a.ts";
  // a.ts rewritten every 100 ms, asked for at 1000; what was sent is looked
  // at every 50 ms
  std::map<int, std::vector<Batch>> sent;
  for (int at = 0; at <= 4500; at += 50) {
    // The clock moves in 50 ms steps; at 0 the zero step only waits for the thread's first sleep.
    time.advance(milliseconds(at == 0 ? 0 : 50));
    if (at % 100 == 0) debouncer.add(a);
    if (at == 1000) {
      // Asking at 1000 returns what is gathering and sends it at 1000 + 250 = 1250 though a keeps
      // changing; the next batch starts with the change at 1300 and goes at 1300 + 3000 = 4300.
      EXPECT_EQ(debouncer.hand_on_soon(), Batch{a});
    }
    time.advance(milliseconds(0));
    std::vector<Batch> batches = batches_waiting(channel);
    if (!batches.empty()) sent[at] = std::move(batches);
  }
  // the next batch, begun after, waits its own longest time
  EXPECT_EQ(sent, (std::map<int, std::vector<Batch>>{{1250, {{a}}}, {4300, {{a}}}}));
}

TEST(DebouncerTest, SaysWhyItsThreadCouldNotStartAndStillClosesTheChannel) {
  Channel<WatchMessage> channel;
  {
    // A starter that always fails, so the debouncer has no thread.
    const base::ThreadStarter cannot_start = [](std::function<void()>) -> base::Result<std::thread> {
      return base::fail(base::make_error("Resource temporarily unavailable"));
    };
    Debouncer debouncer(times, channel, steady_debounce_clock(), cannot_start);
    ASSERT_TRUE(debouncer.start_failure());
    // The starter's error is wrapped with the context of starting a worker thread.
    EXPECT_EQ(base::render_chain(*debouncer.start_failure()),
              "starting a worker thread\n\nCaused by:\n    Resource temporarily unavailable");
    // The change is accepted without effect when there is no thread.
    debouncer.add(fs::path("a.ts"));
  }
  // Destroying the debouncer closed the channel, so receive gives nullopt and a.ts was never sent.
  EXPECT_FALSE(channel.receive());
}

TEST(DebouncerTest, ClosesTheChannelWhenDestroyedAndDropsChangesNotYetDue) {
  Channel<WatchMessage> channel;
  {
    // One-hour times keep a.ts from coming due before destruction; the default clock and thread
    // starter are used.
    Debouncer debouncer({.quiet = std::chrono::hours(1), .longest = std::chrono::hours(1)}, channel);
    debouncer.add(fs::path("a.ts"));
  }
  // The channel is closed and a.ts, not yet due, is dropped.
  EXPECT_FALSE(channel.receive());
}

}  // namespace
}  // namespace tolvar::cli
