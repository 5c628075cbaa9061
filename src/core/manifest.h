// Package manifests: package.json, composer.json, pyproject.toml, and the
// walk that finds them together with Strapi schemas.
#pragma once

#include <filesystem>
#include <optional>

#include "core/model.h"

namespace tolvar::core {

// Walks result.root and appends manifests and Strapi schemas in walk order.
// Unreadable or unparsable files are passed over silently.
void detect_manifests(ScanResult& result, bool respect_ignore);

std::optional<Manifest> read_package_json(const std::filesystem::path& path);
std::optional<Manifest> read_composer_json(const std::filesystem::path& path);

}  // namespace tolvar::core
