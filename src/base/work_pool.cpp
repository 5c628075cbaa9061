/*
 * Runs tasks from one mutex-guarded queue on a fixed set of threads: submit pushes and wakes one
 * worker; each worker pops in order, runs the task outside the lock and tracks running_ to tell
 * when the pool is idle; finish sets stopping_, wakes all and joins. run_each submits a task per
 * index and waits on a TaskTally for all of them.
 */
#include "base/work_pool.h"

#include <algorithm>
#include <utility>

#include "base/os.h"

namespace tolvar::base {

WorkPool::WorkPool(std::size_t workers, const ThreadStarter& start, std::function<void()> when_idle)
    : when_idle_(std::move(when_idle)) {
  workers = std::max<std::size_t>(workers, 1);
  base::keep_freed_memory(workers);
  threads_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker) {
    base::Result<std::thread> thread = start_worker_thread(start, [this, worker] { work(worker); });
    if (!thread) {
      // Stops at the first failure; threads already started still run the queue and are joined by
      // finish.
      start_failure_ = thread.error();
      return;
    }
    threads_.push_back(std::move(*thread));
  }
}

WorkPool::~WorkPool() { finish(); }

base::RunEach WorkPool::runner() {
  return [this](std::size_t count, const std::function<void(std::size_t)>& job) {
    run_each(count, [&job](std::size_t index, std::size_t) { job(index); });
  };
}

void WorkPool::finish() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    // finish also runs from the destructor, so threads joined before are skipped.
    if (thread.joinable()) thread.join();
  }
}

void WorkPool::submit(Task task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkPool::work(std::size_t worker) {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      // With stopping_ set, a worker still takes queued tasks and returns only on an empty queue,
      // so finish drains what was submitted.
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
      ++running_;
    }
    task(worker);
    // what the task held is freed before the pool counts as idle
    task = nullptr;
    bool idle = false;
    {
      const std::lock_guard lock(mutex_);
      idle = --running_ == 0 && tasks_.empty();
    }
    if (idle && when_idle_) when_idle_();
  }
}

void WorkPool::run_each(std::size_t count,
                        const std::function<void(std::size_t index, std::size_t worker)>& body) {
  TaskTally tally;
  try {
    for (std::size_t index = 0; index < count; ++index) {
      // Counted before submitting, so each finish matches an earlier start even when a task ends
      // at once.
      tally.start();
      // The task holds references into this frame, which lives on because wait returns only after
      // every started task has called finish.
      submit([&body, &tally, index](std::size_t worker) {
        std::exception_ptr thrown;
        try {
          body(index, worker);
        } catch (...) {
          thrown = std::current_exception();
        }
        tally.finish(thrown);
      });
    }
  } catch (...) {
    // the tasks refer to this frame: none may outlive it
    tally.wait();
    throw;
  }
  tally.wait();
}

void TaskTally::start() {
  const std::lock_guard lock(mutex_);
  ++running_;
}

void TaskTally::finish(std::exception_ptr thrown) {
  // notified under the lock: once the count is seen at zero the waiter may
  // return and take the tally with it
  const std::lock_guard lock(mutex_);
  if (thrown && !thrown_) thrown_ = thrown;
  if (--running_ == 0) done_.notify_all();
}

void TaskTally::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  if (thrown_) std::rethrow_exception(thrown_);
}

}  // namespace tolvar::base
