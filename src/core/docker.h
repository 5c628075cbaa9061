// Container files: Dockerfiles and compose files, and the walk that finds them.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/model.h"

namespace tolvar::core {

// Walks result.root and appends container files in walk order. Unreadable
// files and files that yield no record are passed over silently.
void detect_docker(ScanResult& result, bool respect_ignore);

bool is_dockerfile_name(std::string_view name);
bool is_compose_file_name(std::string_view name);

std::optional<ContainerFile> read_dockerfile(const std::filesystem::path& path);
std::optional<ContainerFile> read_compose_file(const std::filesystem::path& path);

}  // namespace tolvar::core
