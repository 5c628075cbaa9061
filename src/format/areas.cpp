#include "format/areas.h"

#include <algorithm>
#include <map>
#include <optional>

#include "base/os.h"
#include "base/path_parts.h"
#include "base/utf8.h"

namespace tolvar::format {

namespace fs = std::filesystem;

namespace {

using Components = std::vector<std::string>;

// The parts of `path` below `root` (all of them when it lies elsewhere) as
// their bytes: names are not repaired to UTF-8, so two names that are not
// UTF-8 stay apart instead of both reading as U+FFFD.
Components parts_below(const fs::path& path, const fs::path& root) {
  const std::optional<fs::path> below = base::path_below(path, root);
  Components parts;
  for (const fs::path& part : base::path_parts(below ? *below : path)) parts.push_back(base::path_bytes(part));
  return parts;
}

std::string join_components(const Components& parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += '/';
    text += part;
  }
  return base::to_valid_utf8(text);
}

// A tree of directory components whose marked nodes are the area
// directories. One walk down per path finds its area, so assigning every
// file costs the depth of its path and not the number of areas.
class AreaTree {
 public:
  AreaTree() : nodes_(1) {}

  void add(const Components& directory, std::size_t area) {
    std::size_t node = 0;
    for (const std::string& part : directory) {
      const auto [it, inserted] = nodes_[node].children.try_emplace(part, nodes_.size());
      const std::size_t child = it->second;  // read before the vector may move the map
      if (inserted) nodes_.emplace_back();
      node = child;
    }
    nodes_[node].area = area;
  }

  // The area whose directory is a prefix of `path`; directories are
  // prefix-free, so there is at most one.
  std::optional<std::size_t> find(const Components& path) const {
    std::size_t node = 0;
    for (const std::string& part : path) {
      if (nodes_[node].area) return nodes_[node].area;
      const auto it = nodes_[node].children.find(part);
      if (it == nodes_[node].children.end()) return std::nullopt;
      node = it->second;
    }
    return nodes_[node].area;
  }

 private:
  struct Node {
    std::map<std::string, std::size_t> children;
    std::optional<std::size_t> area;
  };
  std::vector<Node> nodes_;
};

}  // namespace

std::string slugify(std::string_view text) {
  std::string slug;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
      slug += c;
    } else if (byte >= 'A' && byte <= 'Z') {
      slug += static_cast<char>(byte - 'A' + 'a');
    } else if ((byte & 0xC0) != 0x80) {
      // continuation bytes belong to the character already replaced
      slug += '-';
    }
  }
  const std::size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "root";
  const std::size_t last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

std::string unique_slug(const std::string& slug, SlugSet& slugs) {
  if (slugs.taken.insert(slug).second) return slug;
  // a slug once taken stays taken, so the search goes on where the last one
  // for this slug stopped: thousands of names that all slugify alike would
  // otherwise cost a search from 2 each
  std::size_t& n = slugs.next_number.try_emplace(slug, 2).first->second;
  for (;; ++n) {
    std::string candidate = slug + "-" + std::to_string(n);
    if (slugs.taken.insert(candidate).second) {
      ++n;
      return candidate;
    }
  }
}

std::vector<Area> detect_areas(const base::ScanResult& scan) {
  if (scan.manifests.size() < 2) return {};
  std::vector<Components> manifest_directories;
  manifest_directories.reserve(scan.manifests.size());
  for (const base::Manifest& manifest : scan.manifests) {
    Components directory = parts_below(manifest.path, scan.root);
    if (!directory.empty()) directory.pop_back();
    manifest_directories.push_back(std::move(directory));
  }

  // In component order a directory comes right before everything below it,
  // so one pass that remembers the last kept directory finds the top level.
  const std::set<Components> directories(manifest_directories.begin(), manifest_directories.end());
  std::vector<const Components*> top_level;
  for (const Components& directory : directories) {
    if (!top_level.empty()) {
      const Components& last = *top_level.back();
      if (last.size() < directory.size() && std::equal(last.begin(), last.end(), directory.begin())) continue;
    }
    top_level.push_back(&directory);
  }
  if (top_level.size() < 2) return {};

  std::vector<Area> areas;
  areas.reserve(top_level.size() + 1);
  AreaTree tree;
  for (const Components* directory : top_level) {
    tree.add(*directory, areas.size());
    Area area;
    area.name = join_components(*directory);
    area.path = area.name;
    areas.push_back(std::move(area));
  }
  for (std::size_t i = 0; i < scan.manifests.size(); ++i) {
    // every manifest directory lies in or below a top-level one
    if (std::optional<std::size_t> area = tree.find(manifest_directories[i])) areas[*area].manifests.push_back(i);
  }

  SlugSet slugs;
  for (Area& area : areas) {
    std::string source = area.path;
    // a directory literally named "(root)" is named after its sub-project
    if (source == "(root)") source = scan.manifests[area.manifests.front()].name.value_or("root");
    area.slug = unique_slug(slugify(source), slugs);
  }

  std::vector<std::size_t> unassigned;
  for (std::size_t i = 0; i < scan.files.size(); ++i) {
    if (std::optional<std::size_t> area = tree.find(parts_below(scan.files[i].path, scan.root))) {
      areas[*area].files.push_back(i);
    } else {
      unassigned.push_back(i);
    }
  }
  if (!unassigned.empty()) {
    Area other;
    // taken after every directory's slug, so a directory named "other" keeps it
    other.slug = unique_slug("other", slugs);
    other.name = "other";
    other.path = "(unassigned)";
    other.files = std::move(unassigned);
    areas.push_back(std::move(other));
  }
  return areas;
}

}  // namespace tolvar::format
