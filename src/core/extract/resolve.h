// Binding name uses to definitions across files.
#pragma once

#include <vector>

#include "base/model.h"

namespace tolvar::core {

// Adds a Reference to the definitions each use names and empties every
// record's `uses`. Expects `files` sorted by path.
void resolve_references(std::vector<base::FileRecord>& files);

}  // namespace tolvar::core
