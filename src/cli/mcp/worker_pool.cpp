/*
 * Runs jobs on a fixed set of threads that share one deque under one mutex. submit appends a job
 * and wakes one thread, and each thread takes jobs from the front. finish sets the flag, wakes
 * every thread and joins them; a thread leaves only once the queue is empty.
 */
#include "cli/mcp/worker_pool.h"

#include <algorithm>
#include <utility>

namespace tolvar::cli::mcp {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(std::max<std::size_t>(threads, 1));
  // A count of zero still starts one thread.
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { finish(); }

void WorkerPool::submit(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // The check lets finish run again from the destructor after an explicit call.
    if (thread.joinable()) thread.join();
  }
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return finishing_ || !jobs_.empty(); });
      // the queue is drained before a thread leaves: a call already read is
      // answered even when the input has ended meanwhile
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

std::size_t logical_processors() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace tolvar::cli::mcp
