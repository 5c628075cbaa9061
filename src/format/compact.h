// The compact columnar facts: every fact of a scan as TAB-separated rows
// under one "@type" header line per record kind, for agents that read the
// whole model at once.
#pragma once

#include <string>

#include "base/model.h"

namespace tolvar::format {

// The whole text, "\n" line ends including the last. The @proj section is
// always there; every other section only when it has a row.
std::string render_compact(const base::ScanResult& scan);

}  // namespace tolvar::format
