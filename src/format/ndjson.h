// The NDJSON facts: one compact JSON object per line, the record kind under
// "k", lines tied together by short ids ("f3", "s17").
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "base/model.h"

namespace tolvar::format {

// The whole text: the "proj" line (keys in a fixed order), then the "man",
// "file", "sym", "ref", "ep", "sch" and "dock" lines (keys sorted by bytes),
// each ended by "\n".
std::string render_ndjson(const base::ScanResult& scan);

// Appends the "dock" line of `container`, which sits at `index` of the
// scan's container list; its path is shown relative to `root`.
void ndjson_container_record(std::string& out, std::size_t index, const base::ContainerFile& container,
                             const std::filesystem::path& root);

}  // namespace tolvar::format
