// Work spread over threads without naming what runs it: the layers below
// the work pool take their share of a scan's threads in this form.
#pragma once

#include <cstddef>
#include <functional>

namespace tolvar::base {

// Runs `job(index)` for every index in [0, count) and returns once all have
// run, rethrowing what one of them threw; may run several at once.
using RunEach = std::function<void(std::size_t count, const std::function<void(std::size_t index)>& job)>;

}  // namespace tolvar::base
