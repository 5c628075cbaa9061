/*
 * Turns a failure to start a std::thread into a failed Result, and puts worker-thread context over
 * a failure from any starter.
 */
#include "base/adapters/thread.h"

#include <system_error>
#include <utility>

namespace tolvar::base {

Result<std::thread> start_thread(std::function<void()> body) {
  try {
    return std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return fail(make_error(error.code().message()));
  }
}

Result<std::thread> start_worker_thread(const ThreadStarter& start, std::function<void()> body) {
  Result<std::thread> thread = start(std::move(body));
  // The starter's own message is kept beneath the added context.
  if (!thread) return fail(add_context(thread.error(), "starting a worker thread"));
  return thread;
}

}  // namespace tolvar::base
