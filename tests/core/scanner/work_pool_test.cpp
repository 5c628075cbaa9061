/*
 * Tests for WorkPool::run_each, which calls a task once for each index on the pool's workers,
 * passing the index and the worker's number. It returns only after every task has ended and
 * rethrows a task's exception.
 */
#include "core/scanner/work_pool.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::core {

TEST(WorkPoolTest, RunEachRunsEveryIndexOnceOnTheWorkers) {
  WorkPool pool(4);
  // Workers bump these counters at the same time, so each one is atomic, and each slot must end at
  // exactly 1.
  std::vector<std::atomic<int>> runs(1000);
  std::atomic<bool> workers_in_range{true};
  pool.run_each(runs.size(), [&](std::size_t index, std::size_t worker) {
    ++runs[index];
    if (worker >= pool.size()) workers_in_range = false;
  });
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
  EXPECT_TRUE(workers_in_range);
  // A count of zero must not call the task at all, so reaching the FAIL inside it fails the test.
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
  // Ten of the 100 indices throw (3, 13, …, 93). The other 90 all still run to the end before the
  // exception is rethrown.
  EXPECT_EQ(finished.load(), 90);
}

}  // namespace tolvar::core
