// Starting a thread: the one place where the standard library's failure to
// start one becomes a value.
#pragma once

#include <functional>
#include <thread>

#include "base/result.h"

namespace tolvar::base {

// A thread running `body`. Fails with the system's reason when none can be
// started (too many threads or processes, no memory for its stack).
Result<std::thread> start_thread(std::function<void()> body);

}  // namespace tolvar::base
