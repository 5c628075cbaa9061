// The documents of a split repository: the navigation index that lists the
// areas and the cross-cutting documents, and one document per area.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "base/model.h"
#include "format/areas.h"

namespace tolvar::format {

// Which of the optional cross-cutting documents this run writes; the index
// points only at documents that exist.
struct WrittenDocuments {
  bool infra_written = false;
  bool schemas_written = false;
};

// The navigation index (context.md of a split repository): one line per
// area in list order, then the cross-cutting documents. "\n" line ends.
std::string render_navigation(const base::ScanResult& scan, const std::vector<Area>& areas,
                              const WrittenDocuments& written);

// The document of one area: path and manifests, stack, library choices, the
// first 60 endpoints and the first 40 tagged files (paths with '/').
std::string render_area(const base::ScanResult& scan, const Area& area);

// The framework tag labels of the manifests at `indices`, sorted by byte,
// without duplicates.
std::set<std::string> area_framework_labels(const std::vector<base::Manifest>& manifests,
                                            const std::vector<std::size_t>& indices);

}  // namespace tolvar::format
