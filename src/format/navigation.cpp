/*
 * Builds the Markdown documents of a split repository from a scan result and its list of areas.
 * render_navigation writes the index, with one bullet per area and links to the cross-cutting
 * documents, and render_area writes one area's document by appending its sections in a fixed
 * order. Each section helper reads only the files and manifests whose indices the area lists, and
 * looks them up in the scan by those indices. A section with nothing to show adds nothing, not
 * even its heading. An area's framework labels are gathered by area_framework_labels and turned by
 * framework_stack into a category-to-label map before printing.
 */
#include "format/navigation.h"

#include <map>
#include <utility>

#include "format/join.h"
#include "format/one_line.h"
#include "format/stack.h"
#include "format/vocabulary.h"

namespace tolvar::format {

namespace {

// Caps on list lengths in an area document; entries past a cap are summed up in a single "... N
// more" line.
constexpr std::size_t endpoint_line_limit = 60;
constexpr std::size_t notable_file_limit = 40;

std::map<std::string, std::string> area_frameworks(const base::ScanResult& scan, const Area& area) {
  return framework_stack(area_framework_labels(scan.manifests, area.manifests));
}

// Counts endpoints only in the area's own files; every index in area.files must be valid for
// scan.files.
std::size_t endpoint_count(const base::ScanResult& scan, const Area& area) {
  std::size_t count = 0;
  for (std::size_t i : area.files) count += scan.files[i].endpoints.size();
  return count;
}

// "web@1.0.0", "web", or "unnamed": a version without a name says nothing.
std::string manifest_label(const base::Manifest& manifest) {
  if (!manifest.name) return "unnamed";
  if (!manifest.version) return *manifest.name;
  return *manifest.name + "@" + *manifest.version;
}

// The labels of the area's manifests in the area's own order, joined by ", "; a placeholder stands
// in when it lists none.
std::string manifest_list(const base::ScanResult& scan, const Area& area) {
  if (area.manifests.empty()) return "(no manifest)";
  std::string text;
  for (std::size_t i : area.manifests) {
    if (!text.empty()) text += ", ";
    text += manifest_label(scan.manifests[i]);
  }
  return text;
}

// The heading appears when there are frameworks or files. Only files give a languages line, so an
// area with frameworks but no files gets just the category lines. Languages go through a set, so
// each appears once, sorted by byte.
void append_stack(std::string& text, const base::ScanResult& scan, const Area& area) {
  const std::map<std::string, std::string> frameworks = area_frameworks(scan, area);
  if (frameworks.empty() && area.files.empty()) return;
  text += "\n## Stack\n";
  for (const auto& [category, label] : frameworks) text += "- **" + category + "**: " + label + "\n";
  if (area.files.empty()) return;
  std::set<std::string> languages;
  for (std::size_t i : area.files) languages.emplace(base::to_string(scan.files[i].language));
  text += "- **Languages**: " + join(languages, ", ") + "\n";
}

// Dependency names from all the area's manifests are merged into one set first, so a name listed
// by two manifests reaches library_choices once.
void append_library_choices(std::string& text, const base::ScanResult& scan, const Area& area) {
  std::set<std::string> dependencies;
  for (std::size_t i : area.manifests) {
    const std::vector<std::string>& names = scan.manifests[i].dependencies;
    dependencies.insert(names.begin(), names.end());
  }
  const std::map<std::string, std::set<std::string>> choices = library_choices(dependencies);
  if (choices.empty()) return;
  text += "\n## Library choices\n";
  for (const auto& [category, labels] : choices) text += "- **" + category + "**: " + join(labels, ", ") + "\n";
}

// Endpoints come in file order and then record order. With 75 endpoints there are 60 lines, then
// "- ... 15 more". The pointers point into scan's endpoint vectors, so scan must outlive this
// call.
void append_api_surface(std::string& text, const base::ScanResult& scan, const Area& area) {
  std::vector<const base::Endpoint*> endpoints;
  std::set<std::string> styles;
  for (std::size_t i : area.files) {
    for (const base::Endpoint& endpoint : scan.files[i].endpoints) {
      endpoints.push_back(&endpoint);
      styles.emplace(endpoint_style_label(endpoint.source));
    }
  }
  if (endpoints.empty()) return;
  text += "\n## API surface\n";
  text += std::to_string(endpoints.size()) + " endpoint(s) (" + join(styles, ", ") + ")\n";
  for (std::size_t i = 0; i < endpoints.size() && i < endpoint_line_limit; ++i) {
    append_line(text, "- `" + std::string(base::to_string(endpoints[i]->method)) + " " + endpoints[i]->path + "`");
  }
  if (endpoints.size() > endpoint_line_limit) {
    text += "- ... " + std::to_string(endpoints.size() - endpoint_line_limit) +
            " more (see `schemas.md` / `context.txt`)\n";
  }
}

// The heading is written only when the first tagged file is met. Counting goes on past the cap, so
// the remainder is exact: with 45 tagged files there are 40 lines, then "... 5 more".
void append_notable_files(std::string& text, const base::ScanResult& scan, const Area& area) {
  std::size_t tagged = 0;
  for (std::size_t i : area.files) {
    const base::FileRecord& file = scan.files[i];
    if (file.semantic_tags.empty()) continue;
    if (tagged == 0) text += "\n## Notable files\n";
    ++tagged;
    if (tagged > notable_file_limit) continue;
    // '/' on every platform, so the document reads the same wherever it was made
    append_line(text, "- `" + relative_path_slash(file.path, scan.root) + "` - " +
                          join(tag_labels(file.semantic_tags), ", "));
  }
  if (tagged > notable_file_limit) text += "- ... " + std::to_string(tagged - notable_file_limit) + " more\n";
}

}  // namespace

// Labels shared by several manifests collapse into one entry of the set.
std::set<std::string> area_framework_labels(const std::vector<base::Manifest>& manifests,
                                            const std::vector<std::size_t>& indices) {
  std::set<std::string> labels;
  for (std::size_t i : indices) {
    for (const base::Tag& tag : manifests[i].framework_tags) labels.insert(tag.label);
  }
  return labels;
}

std::string render_navigation(const base::ScanResult& scan, const std::vector<Area>& areas,
                              const WrittenDocuments& written) {
  std::string text = "# Tolvar navigation\n\n";
  text += "This repository is split into " + std::to_string(areas.size()) +
          " areas. Attach the area file that matches your question; attach `conventions.md` for the global "
          "stack and layout. The full graph in `--full` artifacts spans all areas.\n";
  text += "\n## Areas\n";
  // Framework labels come in category order. The "; " separator is added only when there are any,
  // so an area without frameworks reads "- 12 file(s), 3 endpoint(s)" with no stray separator.
  for (const Area& area : areas) {
    std::vector<std::string> frameworks;
    for (auto& [category, label] : area_frameworks(scan, area)) frameworks.push_back(std::move(label));
    std::string stack = join(frameworks, ", ");
    if (!stack.empty()) stack += "; ";
    append_line(text, "- **" + area.name + "** (`" + area.path + "`) -> `area-" + area.slug + ".md` - " + stack +
                          std::to_string(area.files.size()) + " file(s), " +
                          std::to_string(endpoint_count(scan, area)) + " endpoint(s)");
  }
  text += "\n## Cross-cutting\n";
  // The optional documents are linked only when this run wrote them; conventions.md is always
  // linked.
  if (written.infra_written) {
    text += "- **Containers / infrastructure** -> `infra.md` - Dockerfiles and Compose stack (spans areas)\n";
  }
  text += "- **Global stack, layout, libraries** -> `conventions.md`\n";
  if (written.schemas_written) text += "- **All endpoints and data schemas** -> `schemas.md`\n";
  text += "\n## Full structured graph (`--full`)\n";
  text +=
      "- `context.txt`, `context.ndjson` - one structured graph over the whole repo; cross-area references are "
      "kept intact here.\n";
  return text;
}

// The sections follow a fixed order: stack, library choices, API surface, notable files.
std::string render_area(const base::ScanResult& scan, const Area& area) {
  std::string text;
  append_line(text, "# Tolvar area: " + area.name);
  text += '\n';
  append_line(text, "Path: `" + area.path + "` | " + manifest_list(scan, area) + " | " +
                        std::to_string(area.files.size()) + " file(s)");
  append_stack(text, scan, area);
  append_library_choices(text, scan, area);
  append_api_surface(text, scan, area);
  append_notable_files(text, scan, area);
  return text;
}

}  // namespace tolvar::format
