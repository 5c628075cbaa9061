/*
 * Assembles the conventions document from sections in a fixed order: repository layout, stack,
 * containerization, library choices and API surface, each left out when it has no lines. The
 * container summary is made once and feeds both the Containerization key of the stack and the
 * Containerization section. The stack and the library choices are std::map, so their keys print in
 * sorted order, and sets keep languages, styles and dependencies sorted and distinct.
 */
#include "format/conventions.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/path_parts.h"
#include "base/path_text.h"
#include "format/container_summary.h"
#include "format/join.h"
#include "format/one_line.h"
#include "format/stack.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace {

// Where a sub-project sits: its manifest's directory below the root, or
// "(root)" for the root itself and for anything outside it.
std::string manifest_dir(const base::Manifest& manifest, const std::filesystem::path& root) {
  const std::filesystem::path parent = manifest.path.parent_path();
  // A manifest path with no directory part lies at the root.
  if (parent.empty()) return "(root)";
  const std::optional<std::filesystem::path> dir = base::path_below(parent, root);
  // path_below gives none for a directory outside the root and an empty path for the root itself;
  // both show as "(root)".
  if (!dir || dir->empty()) return "(root)";
  return base::path_display(*dir);
}

// A version without a name says nothing about which package it is.
std::string manifest_label(const base::Manifest& manifest) {
  if (!manifest.name) return "unnamed";
  if (manifest.version) return *manifest.name + "@" + *manifest.version;
  return *manifest.name;
}

std::vector<std::string> layout_lines(const base::ScanResult& scan) {
  std::vector<std::string> lines;
  // A single manifest is no monorepo: the empty result makes add_list_section skip the heading.
  if (scan.manifests.size() < 2) return lines;
  lines.push_back("Monorepo with " + std::to_string(scan.manifests.size()) + " sub-projects");
  for (const base::Manifest& manifest : scan.manifests) {
    lines.push_back("`" + manifest_dir(manifest, scan.root) + "` -> " + manifest_label(manifest));
  }
  return lines;
}

std::map<std::string, std::string> stack_map(const base::ScanResult& scan,
                                             const std::optional<ContainerSummary>& containers) {
  std::map<std::string, std::string> stack = framework_stack(project_framework_labels(scan.manifests));
  if (!scan.files.empty()) {
    std::set<std::string> languages;
    for (const base::FileRecord& file : scan.files) languages.insert(std::string(base::to_string(file.language)));
    // Set only when files were scanned; this assignment replaces any Languages entry from the
    // framework stack.
    stack["Languages"] = join(languages, ", ");
  }
  if (containers) stack["Containerization"] = containers->kinds;
  return stack;
}

std::vector<std::string> api_lines(const base::ScanResult& scan) {
  std::vector<std::string> lines;
  std::size_t endpoint_count = 0;
  std::set<std::string> styles;
  for (const base::FileRecord& file : scan.files) {
    endpoint_count += file.endpoints.size();
    for (const base::Endpoint& endpoint : file.endpoints) {
      styles.insert(std::string(endpoint_style_label(endpoint.source)));
    }
  }
  if (endpoint_count > 0) {
    lines.push_back(std::to_string(endpoint_count) + " HTTP endpoint(s) detected");
    // Both lines appear only when some endpoint exists; each declaration style is named once.
    lines.push_back("Endpoint declaration styles: " + join(styles, ", "));
  }
  if (!scan.strapi_schemas.empty()) {
    lines.push_back(std::to_string(scan.strapi_schemas.size()) +
                    " Strapi content type(s); see `schemas.md` or `context.ndjson` for fields");
  }
  return lines;
}

void add_list_section(std::string& text, std::string_view heading, const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  text += "\n## ";
  text += heading;
  text += "\n";
  // Each line becomes a bullet "- {line}" on its own line.
  for (const std::string& line : lines) append_line(text, "- " + line);
}

}  // namespace

std::string render_conventions(const base::ScanResult& scan) {
  std::string text;
  text.reserve(2048);
  text += "# Tolvar conventions\n";
  text +=
      "\nArchitectural decisions and stack choices detected from manifests, dependencies, and file layout. "
      "Consult this artifact when answering \"how is X organized\" or \"which library does this project use "
      "for Y\" instead of scanning the codebase.\n";

  add_list_section(text, "Repository layout", layout_lines(scan));

  const std::optional<ContainerSummary> containers = container_summary(scan.docker);
  const std::map<std::string, std::string> stack = stack_map(scan, containers);
  if (!stack.empty()) {
    text += "\n## Stack\n";
    for (const auto& [key, value] : stack) text += "- **" + key + "**: " + value + "\n";
  }

  if (containers) {
    text += "\n## Containerization\n";
    text += container_list(*containers);
  }

  std::set<std::string> dependencies;
  for (const base::Manifest& manifest : scan.manifests) {
    // Dependencies of all manifests are merged into one set before library_choices classifies
    // them, so a library used by several sub-projects counts once.
    dependencies.insert(manifest.dependencies.begin(), manifest.dependencies.end());
  }
  const std::map<std::string, std::set<std::string>> libraries = library_choices(dependencies);
  if (!libraries.empty()) {
    text += "\n## Library choices\n";
    for (const auto& [category, labels] : libraries) text += "- **" + category + "**: " + join(labels, ", ") + "\n";
  }

  add_list_section(text, "API surface", api_lines(scan));
  return text;
}

}  // namespace tolvar::format
