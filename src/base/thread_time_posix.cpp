/*
 * Reads the calling thread's CPU-time clock and joins its seconds and nanoseconds into one count;
 * a failed call yields none.
 */
#include "base/thread_time.h"

#include <time.h>

namespace tolvar::base {

std::optional<std::chrono::nanoseconds> thread_processor_time() {
  timespec used{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) != 0) return std::nullopt;
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace tolvar::base
