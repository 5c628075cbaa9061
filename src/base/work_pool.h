// Worker threads running submitted tasks in the order submitted. The
// scanner parses on a pool, one worker per usable processor by default, and a
// pool can serve several scans at once: a server that runs scans side by side
// hands them all the same pool instead of each starting threads. The MCP
// server runs its calls on a second pool, since a call waits for its scan's
// tasks and must not hold a thread they need.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/adapters/thread.h"
#include "base/error.h"
#include "base/run_each.h"

namespace tolvar::base {

class WorkPool {
 public:
  // A task learns which worker runs it, in [0, size()), so that it can use
  // state kept per worker without locking it.
  using Task = std::function<void(std::size_t worker)>;

  // Starts `workers` threads (at least one) with `start`. The first that
  // cannot be started ends the starting: see start_failure. `when_idle`, if
  // given, runs on a worker each time a task ends leaving none running or
  // queued.
  explicit WorkPool(std::size_t workers, const ThreadStarter& start = base::start_thread,
                    std::function<void()> when_idle = {});
  // Runs every task already submitted, then joins the threads.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // The threads that were started.
  std::size_t size() const { return threads_.size(); }

  // Why fewer threads were started than asked for: "starting a worker
  // thread" and the system's reason. A pool with a failure is not to be
  // used; with no thread at all it would never run a task.
  const std::optional<base::Error>& start_failure() const { return start_failure_; }

  // Queues `task`; tasks start in the order submitted. A task must not wait
  // for another task of the same pool.
  void submit(Task task);

  // Runs `body(index, worker)` for every index in [0, count) on the pool's
  // threads and returns once all have run; rethrows the first exception one
  // of them threw. Not for a task of the same pool to call.
  void run_each(std::size_t count, const std::function<void(std::size_t index, std::size_t worker)>& body);

  // run_each in the form the layers below the pool take, for jobs that need
  // not know their worker. Not for a task of this pool to call, nor to
  // outlive the pool.
  base::RunEach runner();

  // Runs every task already submitted to its end, then joins the threads.
  // Nothing may be submitted afterwards.
  void finish();

 private:
  void work(std::size_t worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::function<void()> when_idle_;
  std::vector<std::thread> threads_;
  std::optional<base::Error> start_failure_;
};

// Counts the tasks handed to a pool, so that their submitter can wait for
// the last; keeps the first exception a task threw, for the submitter's own
// thread.
class TaskTally {
 public:
  void start();
  // Called by each task started, last thing, with what it threw if anything.
  void finish(std::exception_ptr thrown);
  // Waits for every task started, then rethrows what one of them threw.
  void wait();

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t running_ = 0;
  std::exception_ptr thrown_;
};

}  // namespace tolvar::base
