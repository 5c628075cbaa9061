/*
 * Shared naming helpers for the formats. Fixed tables turn symbol kinds, manifest kinds and
 * endpoint sources into short names by indexing with the enumerator's value. Path helpers show a
 * path relative to the scan root, and the tag helpers gather labels into sorted, duplicate-free
 * sets.
 */
#include "format/vocabulary.h"

#include <array>
#include <cstddef>
#include <optional>

#include "base/enum_names.h"
#include "base/path_parts.h"
#include "base/path_text.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

// Position i names the SymbolKind whose value is i. "other" appears twice, so two kinds share that
// name. Each table is checked against its enum at compile time by the static_asserts below.
constexpr std::array<std::string_view, 18> kind_abbreviations = {
    "fn",  "method", "class", "struct",    "iface", "other",   "other", "type",    "var",
    "const", "mod",  "component", "route", "handler", "model", "service", "hook", "test"};
constexpr std::array<std::string_view, 3> manifest_kind_names = {"nodepackage", "pythonproject", "phpcomposer"};
constexpr std::array<std::string_view, 6> endpoint_source_names = {
    "pythondecorator", "pythonurlpatterns", "jsmethodcall", "nextjsroutehandler", "phproute", "phpattributeroute"};
static_assert(base::names_every_enumerator<base::SymbolKind>(kind_abbreviations));
static_assert(base::names_every_enumerator<base::ManifestKind>(manifest_kind_names));
static_assert(base::names_every_enumerator<base::EndpointSource>(endpoint_source_names));

}  // namespace

std::string relative_path(const fs::path& path, const fs::path& root) {
  // A path that base::path_below does not place under root is shown whole, as path_display gives
  // it.
  const std::optional<fs::path> below = base::path_below(path, root);
  return base::path_display(below ? *below : path);
}

std::string relative_path_slash(const fs::path& path, const fs::path& root) {
  // Backslashes become '/' so the text is the same on every platform.
  std::string text = relative_path(path, root);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

std::string_view kind_abbreviation(base::SymbolKind kind) {
  return kind_abbreviations[static_cast<std::size_t>(kind)];
}

std::string_view manifest_kind_name(base::ManifestKind kind) {
  return manifest_kind_names[static_cast<std::size_t>(kind)];
}

std::string_view endpoint_source_name(base::EndpointSource source) {
  return endpoint_source_names[static_cast<std::size_t>(source)];
}

// Duplicate labels collapse, and the result is sorted by bytes.
std::set<std::string> tag_labels(const std::vector<base::Tag>& tags) {
  std::set<std::string> labels;
  for (const base::Tag& tag : tags) labels.insert(tag.label);
  return labels;
}

std::set<std::string> project_framework_labels(const std::vector<base::Manifest>& manifests) {
  std::set<std::string> labels;
  for (const base::Manifest& manifest : manifests) {
    for (const base::Tag& tag : manifest.framework_tags) labels.insert(tag.label);
  }
  return labels;
}

}  // namespace tolvar::format
