// Compose files: the services a container setup declares.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/directory.h"
#include "base/model.h"

namespace tolvar::core {

// docker-compose*.yml/.yaml and compose.*.yml/.yaml (ASCII case folded).
bool is_compose_file_name(std::string_view name);

// The compose file at `path`, read as read_package_json reads. None when the
// file cannot be read, is not exactly one YAML document, or declares no
// service.
std::optional<base::ContainerFile> read_compose_file(const base::Directory* directory,
                                                     const std::filesystem::path& path);

// The record of a compose file's text, or none (as read_compose_file).
std::optional<base::ContainerFile> parse_compose_file(const std::filesystem::path& path, std::string_view text);

}  // namespace tolvar::core
