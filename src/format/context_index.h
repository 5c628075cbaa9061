// The context index: which generated documents to attach to a chat and
// which are meant for programs, with the scan root and a few counts.
#pragma once

#include <string>

#include "base/model.h"

namespace tolvar::format {

// The index text, "\n" line ends, ending with the last bullet's line feed.
// Shows the root as stored (invalid UTF-8 replaced by U+FFFD), the number of
// files, and a schemas bullet only when there are endpoints or Strapi schemas.
std::string render_context_index(const base::ScanResult& scan);

}  // namespace tolvar::format
