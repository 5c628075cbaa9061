// Binding name uses to definitions across files.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "base/model.h"

namespace tolvar::core {

// Adds a Reference to the definitions each use names and empties every
// record's `uses`. Expects `files` sorted by path.
void resolve_references(std::vector<base::FileRecord>& files);

// Runs `body(index)` for every index in [0, count) and returns once all
// have run, rethrowing what one of them threw; may run several at once.
using RunEach = std::function<void(std::size_t count, const std::function<void(std::size_t index)>& body)>;

// resolve_references with the lookups and the making of the references
// spread over `threads` threads through `run_each`; the result is the same,
// each symbol's references in the order of the using files and, within a
// file, of its uses. One thread binds as resolve_references(files) does.
void resolve_references(std::vector<base::FileRecord>& files, std::size_t threads, const RunEach& run_each);

}  // namespace tolvar::core
