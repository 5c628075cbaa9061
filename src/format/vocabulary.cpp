#include "format/vocabulary.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/enum_names.h"
#include "base/path_text.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

using Char = fs::path::value_type;
using Native = fs::path::string_type;

constexpr std::array<std::string_view, 18> kind_abbreviations = {
    "fn",  "method", "class", "struct",    "iface", "other",   "other", "type",    "var",
    "const", "mod",  "component", "route", "handler", "model", "service", "hook", "test"};
constexpr std::array<std::string_view, 3> manifest_kind_names = {"nodepackage", "pythonproject", "phpcomposer"};
constexpr std::array<std::string_view, 6> endpoint_source_names = {
    "pythondecorator", "pythonurlpatterns", "jsmethodcall", "nextjsroutehandler", "phproute", "phpattributeroute"};
static_assert(base::names_every_enumerator<base::SymbolKind>(kind_abbreviations));
static_assert(base::names_every_enumerator<base::ManifestKind>(manifest_kind_names));
static_assert(base::names_every_enumerator<base::EndpointSource>(endpoint_source_names));

bool is_separator(Char c) { return c == '/' || c == fs::path::preferred_separator; }

// One component of a path: where its text sits in the native string. The
// root separator is a component of its own, equal to any other root.
struct Component {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool is_root = false;
};

// Repeated and trailing separators make no component, and "." counts only
// as the very first one, so "./a//b/" and "./a/./b" both read as ., a, b.
std::vector<Component> components(const Native& text) {
  std::vector<Component> parts;
  // a drive or share prefix ("C:", "\\server\share") leads as one component;
  // paths on systems without them have none
  std::size_t i = fs::path(text).root_name().native().size();
  if (i > 0) parts.push_back({0, i, false});
  if (i < text.size() && is_separator(text[i])) {
    parts.push_back({i, 1, true});
    ++i;
  }
  while (i < text.size()) {
    if (is_separator(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    const bool is_dot = end - i == 1 && text[i] == '.';
    if (!is_dot || parts.empty()) parts.push_back({i, end - i, false});
    i = end;
  }
  return parts;
}

bool same_component(const Native& a_text, const Component& a, const Native& b_text, const Component& b) {
  if (a.is_root || b.is_root) return a.is_root && b.is_root;
  return a_text.compare(a.offset, a.length, b_text, b.offset, b.length) == 0;
}

// The text of `path` after the components of `root`, or none when `path`
// does not begin with them.
std::optional<Native> strip_root(const Native& path, const Native& root) {
  const std::vector<Component> path_parts = components(path);
  const std::vector<Component> root_parts = components(root);
  if (root_parts.size() > path_parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (!same_component(path, path_parts[i], root, root_parts[i])) return std::nullopt;
  }
  if (root_parts.size() == path_parts.size()) return Native();
  const std::size_t begin = path_parts[root_parts.size()].offset;
  const std::size_t end = path_parts.back().offset + path_parts.back().length;
  return path.substr(begin, end - begin);
}

}  // namespace

std::optional<std::string> path_under_root(const fs::path& path, const fs::path& root) {
  const std::optional<Native> rest = strip_root(path.native(), root.native());
  if (!rest) return std::nullopt;
  return base::path_display(fs::path(*rest));
}

std::string relative_path(const fs::path& path, const fs::path& root) {
  std::optional<std::string> rest = path_under_root(path, root);
  return rest ? std::move(*rest) : base::path_display(path);
}

std::string relative_path_slash(const fs::path& path, const fs::path& root) {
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
