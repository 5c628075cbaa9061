// Paths as UTF-8 text, for display and for the places that must pass over
// paths that are not Unicode.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvar::base {

// The path as text; bytes (or UTF-16 units) that are not valid Unicode
// become U+FFFD.
std::string path_display(const std::filesystem::path& path);

// The path as UTF-8 text; none when it is not valid Unicode.
std::optional<std::string> path_text(const std::filesystem::path& path);

}  // namespace tolvar::base
