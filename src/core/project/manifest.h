// Package manifests: package.json, composer.json, pyproject.toml, and which
// file the scan hands over is one of them or a Strapi schema.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/directory.h"
#include "base/model.h"

namespace tolvar::core {

// Appends the manifest or Strapi schema at `path`, one the scan's walk found
// in the open `directory` (none for the root) and read through it, when
// `name` is one's and it reads; a file that cannot be read or parsed is
// passed over silently.
void add_manifest_file(base::ScanResult& result, const base::Directory* directory, const std::filesystem::path& path,
                       std::string_view name);

// One package.json at `path`, read through the open `directory` it is an
// entry of when one is given (see base::read_text). None when it cannot be
// read as UTF-8 text or is not exactly one JSON value.
std::optional<base::Manifest> read_package_json(const base::Directory* directory, const std::filesystem::path& path);

// One composer.json at `path`; fails like read_package_json.
std::optional<base::Manifest> read_composer_json(const base::Directory* directory, const std::filesystem::path& path);

// The same readers on text already in memory; `path` is stored as given.
std::optional<base::Manifest> parse_package_json(const std::filesystem::path& path, std::string_view text);
std::optional<base::Manifest> parse_composer_json(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvar::core
