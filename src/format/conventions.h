// The conventions document: layout, stack, containers, library choices and
// API surface of the whole project, to attach to an AI chat.
#pragma once

#include <string>

#include "base/model.h"

namespace tolvar::format {

// The Markdown text, "\n" line ends, ending with the last line's line feed.
// Sections with nothing to say are left out; an empty scan gives the title
// and the intro paragraph alone.
std::string render_conventions(const base::ScanResult& scan);

}  // namespace tolvar::format
