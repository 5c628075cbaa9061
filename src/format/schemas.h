// The schemas document: manifests, HTTP endpoints and Strapi content types
// in detail, to attach to an AI chat for backend and data questions.
#pragma once

#include <optional>
#include <string>

#include "base/model.h"

namespace tolvar::format {

// The Markdown text, "\n" line ends, ending with the last line's line feed;
// none when the scan has no manifest, no endpoint and no Strapi schema.
std::optional<std::string> render_schemas(const base::ScanResult& scan);

}  // namespace tolvar::format
