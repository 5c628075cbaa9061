#include "core/scanner/pending_jobs.h"

#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::core {

namespace {

struct Job {
  std::uintmax_t size = 0;
  std::size_t order = 0;
};

using Pending = PendingJobs<Job>;
constexpr std::uintmax_t kib = 1024;

// Jobs of the given sizes, in walk order; a deque, as the scanner's, keeps
// them in place while more are added.
std::deque<Job> jobs_of(const std::vector<std::uintmax_t>& sizes) {
  std::deque<Job> jobs;
  for (const std::uintmax_t size : sizes) jobs.push_back(Job{size, jobs.size()});
  return jobs;
}

// Adds every job, then takes and finishes runs on one thread until none is
// left: the runs as lists of walk orders, and after which runs the memory
// was to be handed back.
struct Drained {
  std::vector<std::vector<std::size_t>> runs;
  std::vector<std::size_t> releases;
};

Drained drain(std::deque<Job>& jobs, std::size_t workers) {
  Pending pending(workers);
  for (Job& job : jobs) pending.add(job);
  pending.close();
  Drained drained;
  std::vector<Job*> run;
  while (pending.take(run)) {
    std::vector<std::size_t> orders;
    for (const Job* job : run) orders.push_back(job->order);
    drained.runs.push_back(orders);
    if (pending.done(run)) drained.releases.push_back(drained.runs.size() - 1);
  }
  return drained;
}

}  // namespace

// Large files go out one at a time, largest first; small ones in runs of a
// bounded count and size, still largest first and, among equals, in walk
// order, so that a worker takes the shared lock once per run, not per file.
TEST(PendingJobsTest, LargeFilesOneByOneAndSmallOnesInRuns) {
  struct Case {
    std::string name;
    std::vector<std::uintmax_t> sizes;
    std::vector<std::vector<std::size_t>> runs;
  };
  std::vector<std::uintmax_t> many_small(70, 100);
  std::vector<std::vector<std::size_t>> many_small_runs(3);
  for (std::size_t i = 0; i < 70; ++i) many_small_runs[i / Pending::run_files].push_back(i);
  const Case cases[] = {
      {"large first, then the small in one run", {1 * kib, 300 * kib, 2 * kib, 100 * kib}, {{1}, {3}, {2, 0}}},
      {"a run ends before it passes its bytes", {40 * kib, 30 * kib, 20 * kib, 10 * kib, 4 * kib}, {{0}, {1, 2, 3, 4}}},
      {"a run ends at its count", many_small, many_small_runs},
      {"files of unknown size are small", {0, 0, 70 * kib}, {{2}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Job> jobs = jobs_of(c.sizes);
    EXPECT_EQ(drain(jobs, 4).runs, c.runs);
  }
}

// A worker is started for each run's worth of files found while fewer run
// than the pool has threads, and one more for what is left at the end; a
// worker finding less than a run before the end stops rather than take the
// lock file by file.
TEST(PendingJobsTest, WorkersStartForWholeRuns) {
  std::deque<Job> jobs = jobs_of(std::vector<std::uintmax_t>(3 * Pending::run_files + 5, 10));
  jobs.push_back(Job{300 * kib, jobs.size()});
  Pending pending(3);
  std::vector<std::size_t> starts;
  for (Job& job : jobs) {
    if (pending.add(job)) starts.push_back(job.order);
  }
  // none of the workers started has taken its run yet: the second starts at
  // the second run's worth, the third at the third; the large file is a run
  // of its own but finds every worker started
  const std::vector<std::size_t> expected{Pending::run_files - 1, 2 * Pending::run_files - 1,
                                          3 * Pending::run_files - 1};
  EXPECT_EQ(starts, expected);

  std::vector<Job*> run;
  ASSERT_TRUE(pending.take(run));
  EXPECT_EQ(run, std::vector<Job*>{&jobs.back()});
  pending.done(run);
  // 101 small files: three full runs, then five files, less than a run
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pending.take(run));
    EXPECT_EQ(run.size(), Pending::run_files);
    pending.done(run);
  }
  EXPECT_FALSE(pending.take(run));
  EXPECT_TRUE(run.empty());
  // the walk has ended: the rest goes out as a short run
  EXPECT_TRUE(pending.close());
  ASSERT_TRUE(pending.take(run));
  EXPECT_EQ(run.size(), 5u);
  pending.done(run);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(pending.take(run));

  Pending few(3);
  std::deque<Job> two = jobs_of({10, 10});
  for (Job& job : two) EXPECT_FALSE(few.add(job));
  EXPECT_TRUE(few.close());
  ASSERT_TRUE(few.take(run));
  EXPECT_EQ(run.size(), 2u);
}

// While large files fill the budget, a small run is still taken and a large
// file waits until a parse ends.
TEST(PendingJobsTest, ALargeFileWaitsForRoomASmallRunDoesNot) {
  std::deque<Job> jobs = jobs_of({Pending::budget, Pending::budget / 2, 10 * kib, 20 * kib});
  Pending pending(4);
  for (Job& job : jobs) pending.add(job);
  pending.close();
  std::vector<Job*> first;
  ASSERT_TRUE(pending.take(first));
  EXPECT_EQ(first, std::vector<Job*>{&jobs[0]});
  std::vector<Job*> small;
  ASSERT_TRUE(pending.take(small));
  EXPECT_EQ(small, (std::vector<Job*>{&jobs[3], &jobs[2]}));
  pending.done(small);

  // whether it waits before the first parse ends or not, it gets the file
  std::vector<Job*> waited;
  std::thread taker([&] { EXPECT_TRUE(pending.take(waited)); });
  pending.done(first);
  taker.join();
  EXPECT_EQ(waited, std::vector<Job*>{&jobs[1]});
}

// Memory is handed back when the trees of large files leave it unused, not
// after every large file: a tree is freed to make room for the next, as
// large or smaller, and only a step down leaves memory no parse takes again.
TEST(PendingJobsTest, MemoryGoesBackWhenLargeTreesLeaveItUnused) {
  struct Case {
    std::string name;
    std::vector<std::uintmax_t> sizes;
    std::size_t workers;
    std::vector<std::size_t> releases;  // after which runs
  };
  const Case cases[] = {
      {"files of one size, once at the end", std::vector<std::uintmax_t>(64, 262 * kib), 8, {63}},
      {"just under the step, still at the end", std::vector<std::uintmax_t>(64, 250 * kib), 8, {63}},
      {"a large file then small ones, at once", {1 * kib, 1024 * kib, 2 * kib, 3 * kib}, 8, {0}},
      {"steps down add up",
       {400 * kib, 300 * kib, 200 * kib, 120 * kib, 100 * kib, 70 * kib},
       8,
       {2, 5}},
      {"only small files, never", std::vector<std::uintmax_t>(100, 60 * kib), 8, {}},
      {"one worker, one allocator, never", {1024 * kib, 1 * kib}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Job> jobs = jobs_of(c.sizes);
    EXPECT_EQ(drain(jobs, c.workers).releases, c.releases);
  }
}

// As the scan runs out of files, the last trees are parsed side by side and
// freed with nothing left to take their place. Those of one size go back
// once, after the last of them, not after each; while a larger parse still
// runs and grows, each goes back as it is freed.
TEST(PendingJobsTest, TheLastTreesGoBackTogetherUnlessALargerParseRuns) {
  struct Case {
    std::string name;
    std::vector<std::uintmax_t> sizes;     // all taken at once, in this order
    std::vector<std::size_t> done_order;   // the order their parses end in
    std::vector<bool> released;
  };
  const Case cases[] = {
      {"one size", {300 * kib, 300 * kib, 300 * kib, 300 * kib}, {0, 1, 2, 3}, {false, false, false, true}},
      {"a larger parse runs on", {1024 * kib, 300 * kib, 300 * kib, 300 * kib}, {1, 2, 3, 0},
       {true, true, true, true}},
      {"the larger one ends first", {1024 * kib, 300 * kib, 300 * kib}, {0, 1, 2}, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Job> jobs = jobs_of(c.sizes);
    Pending pending(c.sizes.size());
    for (Job& job : jobs) pending.add(job);
    pending.close();
    std::vector<std::vector<Job*>> taken(c.sizes.size());
    for (std::vector<Job*>& run : taken) ASSERT_TRUE(pending.take(run));
    std::vector<bool> released;
    for (const std::size_t index : c.done_order) released.push_back(pending.done(taken[index]));
    EXPECT_EQ(released, c.released);
  }
}

// The memory a tree leaves serves the next file its worker takes, which is
// the largest that fits beside the parses running, not a larger one waiting
// for room.
TEST(PendingJobsTest, ALargerFileWaitingForRoomDoesNotCountAsTheNext) {
  std::deque<Job> jobs = jobs_of({1536 * kib, 600 * kib, 300 * kib, 1 * kib});
  Pending pending(4);
  for (Job& job : jobs) pending.add(job);
  pending.close();
  std::vector<Job*> first;
  ASSERT_TRUE(pending.take(first));
  std::vector<Job*> second;
  ASSERT_TRUE(pending.take(second));
  EXPECT_EQ(second, std::vector<Job*>{&jobs[2]});
  // the 600 KiB file does not fit beside the first: the next is the 1 KiB one
  EXPECT_TRUE(pending.done(second));
  // from 1.5 MiB down to the 600 KiB file, now free to go
  EXPECT_TRUE(pending.done(first));
}

}  // namespace tolvar::core
