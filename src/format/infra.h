// The infrastructure document of a split repository: its Dockerfiles and
// compose files, which belong to no single area, described once.
#pragma once

#include <optional>
#include <string>

#include "base/model.h"

namespace tolvar::format {

// The text of infra.md, "\n" line ends; none exactly when the scan found no
// Dockerfile and no compose file.
std::optional<std::string> render_infra(const base::ScanResult& scan);

}  // namespace tolvar::format
