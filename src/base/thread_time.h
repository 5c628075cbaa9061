// The processor time of the calling thread: the time it has run, which a
// pause or a busy machine does not add to.
#pragma once

#include <chrono>
#include <optional>

namespace tolvar::base {

// The processor time the calling thread has used since it started, in user
// and system mode together; none when the system cannot tell. Windows counts
// it in whole scheduler ticks (about 16 ms).
std::optional<std::chrono::nanoseconds> thread_processor_time();

}  // namespace tolvar::base
