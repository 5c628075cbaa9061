#include "cli/mcp/worker_pool.h"

#include <atomic>

#include <gtest/gtest.h>

namespace tolvar::cli::mcp {
namespace {

// Jobs still queued when the input ends are run, not dropped.
TEST(WorkerPoolTest, FinishRunsEveryJobSubmitted) {
  std::atomic<int> done{0};
  WorkerPool pool(3);
  for (int i = 0; i < 200; ++i) pool.submit([&done] { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 200);
}

TEST(WorkerPoolTest, ZeroThreadsStillMeansOne) {
  std::atomic<int> done{0};
  WorkerPool pool(0);
  pool.submit([&done] { done.fetch_add(1); });
  pool.finish();
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace tolvar::cli::mcp
