/*
 * A fixed set of threads takes tasks from one queue guarded by a mutex, each waking on the
 * condition variable when a task is queued or the pool stops, and passing its own index to the
 * task.
 */
#include "core/scanner/work_pool.h"

#include <algorithm>
#include <utility>

#include "base/os.h"

namespace tolvar::core {

WorkPool::WorkPool(std::size_t workers) {
  workers = std::max<std::size_t>(workers, 1);
  keep_freed_memory();
  threads_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker) threads_.emplace_back([this, worker] { work(worker); });
}

WorkPool::~WorkPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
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
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The queue is empty here only once stopping is set, so the destructor lets every task
      // already queued run before the threads return.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task(worker);
  }
}

std::size_t logical_processor_count() { return usable_processor_count(); }

}  // namespace tolvar::core
