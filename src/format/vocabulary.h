// The words every document shares: paths relative to the scan root, the
// text names of the model's enumerations, and sorted sets of tag labels.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

// `path` below `root` (as base::path_below reads it), as UTF-8 text with the
// separators as stored; the empty text when nothing follows, the whole path
// when it does not lie under `root`. Bytes that are not UTF-8 become U+FFFD.
std::string relative_path(const std::filesystem::path& path, const std::filesystem::path& root);

// relative_path with every backslash turned into a forward slash.
std::string relative_path_slash(const std::filesystem::path& path, const std::filesystem::path& root);

// The short kind of the compact and NDJSON facts: "fn", "iface", "type",
// "var", "const", "mod"; traits and enums both read "other".
std::string_view kind_abbreviation(base::SymbolKind kind);

// "nodepackage", "pythonproject", "phpcomposer".
std::string_view manifest_kind_name(base::ManifestKind kind);

// "pythondecorator", ... "phpattributeroute".
std::string_view endpoint_source_name(base::EndpointSource source);

// The distinct labels of `tags`, in the order of their bytes (unsigned, so
// "B" before "a"); empty for no tags.
std::set<std::string> tag_labels(const std::vector<base::Tag>& tags);

// The distinct framework tag labels of all manifests together, sorted the
// same way.
std::set<std::string> project_framework_labels(const std::vector<base::Manifest>& manifests);

}  // namespace tolvar::format
