// Which walked files the readers of manifests, schemas and container files
// see, and under which name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/walk/walk.h"

namespace tolvar::core {

// The file name under which the scan hands `entry` to the readers of
// manifests, schemas and container files: that of a regular file, not a
// link, valid UTF-8; none for anything else.
std::optional<std::string> named_file_name(const WalkEntry& entry);

}  // namespace tolvar::core
