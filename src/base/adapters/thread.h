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

// How a component starts its threads: start_thread, or in tests one that fails.
using ThreadStarter = std::function<Result<std::thread>(std::function<void()> body)>;

// A thread of a long-lived component, started with `start`; fails with
// "starting a worker thread" over the system's reason, as a pool's do.
Result<std::thread> start_worker_thread(const ThreadStarter& start, std::function<void()> body);

}  // namespace tolvar::base
