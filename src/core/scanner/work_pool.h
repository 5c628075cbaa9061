// The worker threads that parse source files, one per logical processor by
// default. A pool can serve several scans at once: a server that runs scans
// side by side hands them all the same pool instead of each starting threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvar::core {

class WorkPool {
 public:
  // A task learns which worker runs it, in [0, size()), so that it can use
  // state kept per worker without locking it.
  using Task = std::function<void(std::size_t worker)>;

  // At least one thread.
  explicit WorkPool(std::size_t workers);
  // Runs every task already submitted, then joins the threads.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  std::size_t size() const { return threads_.size(); }

  // Queues `task`; tasks start in the order submitted. A task must not wait
  // for another task of the same pool.
  void submit(Task task);

  // Runs `body(index, worker)` for every index in [0, count) on the pool's
  // threads and returns once all have run; rethrows the first exception one
  // of them threw. Not for a task of the same pool to call.
  void run_each(std::size_t count, const std::function<void(std::size_t index, std::size_t worker)>& body);

 private:
  void work(std::size_t worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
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

// The number of logical processors the process may run on, at least one.
std::size_t logical_processor_count();

}  // namespace tolvar::core
