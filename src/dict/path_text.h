// Paths as Unicode text, for the places that must pass over paths that are not.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tolvar::dict {

// The path as UTF-8 text; none when it is not valid Unicode.
std::optional<std::string> path_text(const std::filesystem::path& path);

}  // namespace tolvar::dict
