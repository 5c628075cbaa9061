// Python project manifests read from pyproject.toml files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/directory.h"
#include "base/model.h"

namespace tolvar::core {

// The python-project manifest of the file at `path` (read as
// read_package_json reads), from the standard
// "project" table and Poetry's "tool.poetry" table. None when the file cannot
// be read as UTF-8 text or is not a valid TOML document (a key or table
// defined twice included).
std::optional<base::Manifest> read_pyproject(const base::Directory* directory, const std::filesystem::path& path);

// The same reader on text already in memory; `path` is stored as given.
std::optional<base::Manifest> parse_pyproject(const std::filesystem::path& path, std::string_view text);

// The package name at the start of a requirement ("requests[socks]>=2" gives
// "requests"): the leading run of ASCII letters, digits, "-", "." and "_",
// as written. Empty when the text starts with any other character.
std::string requirement_name(std::string_view requirement);

}  // namespace tolvar::core
