#include "base/work_pool.h"

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::base {

TEST(WorkPoolTest, RunEachRunsEveryIndexOnceOnTheWorkers) {
  WorkPool pool(4);
  std::vector<std::atomic<int>> runs(1000);
  std::atomic<bool> workers_in_range{true};
  pool.run_each(runs.size(), [&](std::size_t index, std::size_t worker) {
    ++runs[index];
    if (worker >= pool.size()) workers_in_range = false;
  });
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
  EXPECT_TRUE(workers_in_range);
  pool.run_each(0, [](std::size_t, std::size_t) { FAIL() << "nothing to run"; });
}

// The caller's frame holds what the tasks use: every task ends before the
// exception reaches it.
TEST(WorkPoolTest, RunEachWaitsForEveryTaskThenRethrows) {
  WorkPool pool(3);
  std::atomic<int> finished{0};
  EXPECT_THROW(pool.run_each(100,
                             [&](std::size_t index, std::size_t) {
                               if (index % 10 == 3) throw std::runtime_error("task failed");
                               ++finished;
                             }),
               std::runtime_error);
  EXPECT_EQ(finished.load(), 90);
}

// Tasks still queued when the pool finishes are run, not dropped.
TEST(WorkPoolTest, FinishRunsEveryTaskSubmitted) {
  std::atomic<int> done{0};
  WorkPool pool(3);
  for (int i = 0; i < 200; ++i) pool.submit([&done](std::size_t) { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 200);
}

TEST(WorkPoolTest, ZeroThreadsStillMeansOne) {
  std::atomic<int> done{0};
  WorkPool pool(0);
  EXPECT_EQ(pool.size(), 1u);
  EXPECT_FALSE(pool.start_failure());
  pool.submit([&done](std::size_t) { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 1);
}

// The pool counts as idle only when no task runs and none waits: between
// tasks queued behind each other it is not.
TEST(WorkPoolTest, TellsWhenItHasNothingLeftToDo) {
  std::atomic<int> idles{0};
  std::promise<void> all_queued;
  std::vector<int> seen;  // one worker: the tasks run one after the other
  WorkPool pool(1, base::start_thread, [&idles] { ++idles; });
  pool.submit([queued = all_queued.get_future().share()](std::size_t) { queued.wait(); });
  for (int i = 0; i < 3; ++i) pool.submit([&](std::size_t) { seen.push_back(idles.load()); });
  all_queued.set_value();
  pool.finish();
  EXPECT_EQ(seen, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(idles.load(), 1);

  // and again each time the work drains
  WorkPool again(2, base::start_thread, [&idles] { ++idles; });
  again.run_each(10, [](std::size_t, std::size_t) {});
  again.finish();
  EXPECT_GE(idles.load(), 2);
}

// A starter that starts `allowed` threads, then fails as the system does when
// the process may start no more.
ThreadStarter starter_allowing(std::size_t allowed) {
  return [allowed, started = std::make_shared<std::size_t>(0)](std::function<void()> body) -> base::Result<std::thread> {
    if (*started == allowed) return base::fail(base::make_error("Resource temporarily unavailable"));
    ++*started;
    return std::thread(std::move(body));
  };
}

// A thread that cannot be started is a value the caller reports, and the
// threads started before it still end cleanly with the pool.
TEST(WorkPoolTest, AThreadThatCannotBeStartedIsReported) {
  for (const std::size_t allowed : {0u, 2u}) {
    SCOPED_TRACE(allowed);
    WorkPool pool(4, starter_allowing(allowed));
    EXPECT_EQ(pool.size(), allowed);
    ASSERT_TRUE(pool.start_failure());
    EXPECT_EQ(base::render_chain(*pool.start_failure()),
              "starting a worker thread\n\nCaused by:\n    Resource temporarily unavailable");
  }
  WorkPool whole(4, starter_allowing(4));
  EXPECT_EQ(whole.size(), 4u);
  EXPECT_FALSE(whole.start_failure());
}

}  // namespace tolvar::base
