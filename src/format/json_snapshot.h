// The JSON snapshot: the whole scan result as pretty-printed JSON.
#pragma once

#include <string>

#include "base/model.h"
#include "base/result.h"

namespace tolvar::format {

// The snapshot text, with no line feed after the closing brace. Fails with
// "path contains invalid UTF-8 characters" when a stored path is not UTF-8.
core::Result<std::string> render_json(const core::ScanResult& scan);

}  // namespace tolvar::format
