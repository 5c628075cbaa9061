// The compact columnar facts: every fact of a scan as TAB-separated rows
// under one "@type" header line per record kind, for agents that read the
// whole model at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

// The whole text, "\n" line ends including the last. The @proj section is
// always there; every other section only when it has a row.
std::string render_compact(const base::ScanResult& scan);

// One cell: TAB, LF and CR become spaces, Unicode white space at both ends
// goes, and what is left empty reads "-". `text` is UTF-8.
std::string compact_cell(std::string_view text);

// The items as cells joined with "," (items are not escaped, so a comma in
// an item stays); "-" for no items.
std::string compact_join(const std::vector<std::string>& items);

// The sorted distinct labels of `tags` as a joined cell.
std::string compact_tags(const std::vector<base::Tag>& tags);

}  // namespace tolvar::format
