/*
 * Asks the system for the calling thread's kernel and user times and adds them as one nanosecond
 * span; a failed call yields none.
 */
#include "base/thread_time.h"

#include <cstdint>

#include <windows.h>

namespace tolvar::base {

namespace {

// A FILETIME as a span of 100 ns units.
std::chrono::nanoseconds span_of(FILETIME time) {
  const std::uint64_t units = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  // Each unit is 100 ns: a count of 3 becomes 300 ns.
  return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(units * 100));
}

}  // namespace

std::optional<std::chrono::nanoseconds> thread_processor_time() {
  FILETIME created{};
  FILETIME ended{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetThreadTimes(::GetCurrentThread(), &created, &ended, &kernel, &user)) return std::nullopt;
  return span_of(kernel) + span_of(user);
}

}  // namespace tolvar::base
