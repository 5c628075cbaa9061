/*
 * Renders infra.md from the container summary: nothing when the summary is none, otherwise a
 * title, an intro naming the container kinds and the same Containerization list that
 * conventions.md uses.
 */
#include "format/infra.h"

#include "format/container_summary.h"

namespace tolvar::format {

std::optional<std::string> render_infra(const base::ScanResult& scan) {
  const std::optional<ContainerSummary> summary = container_summary(scan.docker);
  if (!summary) return std::nullopt;
  std::string text;
  text.reserve(1024);
  text += "# Tolvar infrastructure\n";
  text += "\nCross-cutting container and orchestration configuration for the whole repository (" + summary->kinds +
          ").\n";
  text += "\n## Containerization\n";
  text += container_list(*summary);
  return text;
}

}  // namespace tolvar::format
