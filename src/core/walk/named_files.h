// The walk that picks manifests, schemas and container files by file name.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/walk/walk.h"

namespace tolvar::core {

// Walks `root` with hidden entries skipped and ignore files honoured exactly
// when `respect_ignore` is set; no include or exclude globs, links never
// followed, no size limit. Calls `visit` with the path and the file name of
// every regular file whose name is valid UTF-8, in walk order. Walk errors
// are dropped and the walk goes on.
// The name under which the walk above reports `entry`: that of a regular
// file, not a link, valid UTF-8; none for anything else.
std::optional<std::string> named_file_name(const WalkEntry& entry);

void walk_named_files(const std::filesystem::path& root, bool respect_ignore,
                      const std::function<void(const std::filesystem::path& path, std::string_view name)>& visit);

}  // namespace tolvar::core
