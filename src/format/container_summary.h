// The Dockerfiles and compose files of a scan condensed into a few lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

struct ContainerSummary {
  std::string kinds;               // "Docker", "Docker Compose" or "Docker + Docker Compose"
  std::vector<std::string> lines;  // never empty; a line starting with a space belongs to the one before
};

// None exactly when `files` is empty. Dockerfile lines come first (count,
// then sorted sets of images, commands, users, args, env keys, volumes and
// ports), then the compose services in file order and the backing services.
std::optional<ContainerSummary> container_summary(const std::vector<base::ContainerFile>& files);

// The summary's lines as a Markdown list: "- {line}\n" for a top-level line,
// a line starting with a space (an indented sub-item) as it is, plus "\n".
std::string container_list(const ContainerSummary& summary);

}  // namespace tolvar::format
