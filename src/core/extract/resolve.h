// Binding name uses to definitions across files.
#pragma once

#include <cstddef>
#include <vector>

#include "base/model.h"
#include "base/run_each.h"

namespace tolvar::core {

// Adds a Reference to the definitions each use names and empties every
// record's `uses`. Expects `files` sorted by path.
void resolve_references(std::vector<base::FileRecord>& files);

// resolve_references with the lookups and the making of the references
// spread over `threads` threads through `run_each`; the result is the same,
// each symbol's references in the order of the using files and, within a
// file, of its uses. One thread binds as resolve_references(files) does.
void resolve_references(std::vector<base::FileRecord>& files, std::size_t threads, const base::RunEach& run_each);

}  // namespace tolvar::core
