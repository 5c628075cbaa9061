// The JSON snapshot: the whole scan result as pretty-printed JSON.
#pragma once

#include <string>
#include <vector>

#include "base/model.h"
#include "base/result.h"

namespace tolvar::format {

// The snapshot text, with no line feed after the closing brace. Fails with
// "path contains invalid UTF-8 characters" when a stored path is not UTF-8.
base::Result<std::string> render_json(const base::ScanResult& scan);

// The Strapi schemas alone, as a JSON array laid out as the snapshot lays
// out its "strapi_schemas"; fails as render_json does.
base::Result<std::string> render_strapi_schemas_json(const std::vector<base::StrapiSchema>& schemas);

// Every file's endpoints as recorded, files in the scan's order, as a JSON
// array of {method, path, handler, file, line} laid out as the snapshot is;
// "[]" when there are none. Never fails: bytes of a path that are not
// Unicode read U+FFFD.
std::string render_endpoints_json(const base::ScanResult& scan);

}  // namespace tolvar::format
