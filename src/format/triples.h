// The scan as a flat graph: one subject-predicate-object fact per line, for
// agents that query relations (who defines, who refers, what is exposed).
#pragma once

#include <string>

#include "base/model.h"

namespace tolvar::format {

// The facts, each as "subject predicate object\n", in a fixed block order:
// project, frameworks, manifests, files, symbols, endpoints, Strapi content
// types, container files. Values are unquoted; a CR or LF inside one becomes
// a space so that every fact stays on its line.
std::string render_triples(const base::ScanResult& scan);

}  // namespace tolvar::format
