// Package manifests: package.json, composer.json, pyproject.toml, and the
// walk that finds them together with Strapi schemas.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/model.h"

namespace tolvar::core {

// Walks result.root again (ignore rules as `respect_ignore` says, no include
// or exclude globs, links not followed, no size limit) and appends manifests
// and Strapi schemas in walk order. Files that cannot be read or parsed, and
// walk errors, are passed over silently.
void detect_manifests(ScanResult& result, bool respect_ignore);

// What detect_manifests does with one file its walk found: appends the
// manifest or Strapi schema at `path` when `name` is one's and it reads.
void add_manifest_file(ScanResult& result, const std::filesystem::path& path, std::string_view name);

// One package.json at `path`. None when it cannot be read as UTF-8 text or
// is not exactly one JSON value.
std::optional<Manifest> read_package_json(const std::filesystem::path& path);

// One composer.json at `path`; fails like read_package_json.
std::optional<Manifest> read_composer_json(const std::filesystem::path& path);

// The same readers on text already in memory; `path` is stored as given.
std::optional<Manifest> parse_package_json(const std::filesystem::path& path, std::string_view text);
std::optional<Manifest> parse_composer_json(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvar::core
