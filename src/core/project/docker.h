// Container files: Dockerfiles and compose files, and the helpers the two
// readers share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/directory.h"
#include "base/model.h"

namespace tolvar::core {

// Appends the container file at `path`, one the scan's walk found in the
// open `directory` (none for the root) and read through it, when `name` is
// one's and it reads. Unreadable files and files that yield no record are
// passed over silently.
void add_container_file(base::ScanResult& result, const base::Directory* directory, const std::filesystem::path& path,
                        std::string_view name);

// Dockerfile, Containerfile, Dockerfile.*, *.dockerfile (ASCII case folded),
// but no .md, .markdown or .txt documentation.
bool is_dockerfile_name(std::string_view name);

// The Dockerfile at `path`, read as read_package_json reads. None when the
// file cannot be read as UTF-8 text or has no FROM stage.
std::optional<base::ContainerFile> read_dockerfile(const base::Directory* directory, const std::filesystem::path& path);

// The record of a Dockerfile's text, or none when it has no FROM stage.
std::optional<base::ContainerFile> parse_dockerfile(const std::filesystem::path& path, std::string_view text);

// Logical lines: continuations joined, comments and blank lines dropped.
std::vector<std::string> dockerfile_logical_lines(std::string_view text);

// The string elements of a JSON array argument, or else the words of the text.
std::vector<std::string> parse_exec_form(std::string_view argument);

// The exec form's elements joined by single spaces, or the argument unchanged.
std::string exec_or_shell_text(std::string_view argument);

// The names of an ENV argument in its name=value form.
std::vector<std::string> dockerfile_env_keys(std::string_view argument);

// The bare image name of a reference: no digest, registry, namespace or tag;
// lower-cased.
std::string image_base_name(std::string_view reference);

}  // namespace tolvar::core
