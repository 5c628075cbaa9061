// Areas of a monorepo: each top-level directory that holds a package
// manifest, with everything below it, and one catch-all area for the source
// files outside all of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

struct Area {
  std::string slug;  // unique per detection: a-z, 0-9 and '-'; names "area-<slug>.md"
  std::string name;  // directory relative to the root, joined with "/"; "other" for the catch-all
  std::string path;  // the same as name; "(unassigned)" for the catch-all
  std::vector<std::size_t> manifests;  // ascending indices into ScanResult::manifests
  std::vector<std::size_t> files;      // ascending indices into ScanResult::files
  bool operator==(const Area&) const = default;
};

// The areas of `scan`: the top-level manifest directories in component
// order, then the catch-all area "other" when some source file lies in none
// of them. Empty when fewer than two top-level directories exist, which is
// always the case with a manifest in the root.
std::vector<Area> detect_areas(const base::ScanResult& scan);

// ASCII letters and digits kept (letters lower-cased), every other character
// (one per code point) turned into '-', leading and trailing '-' removed;
// "root" when nothing is left. "packages/UI Kit" gives "packages-ui-kit".
std::string slugify(std::string_view text);

// The slugs handed out so far, and per slug the number its next collision
// tries first: every "<slug>-<n>" below that number is taken already.
struct SlugSet {
  std::set<std::string> taken;
  std::map<std::string, std::size_t> next_number;
};

// `slug` when `slugs` does not hold it yet, else the first of "<slug>-2",
// "<slug>-3", ... that it does not hold. The answer is added to `slugs`.
std::string unique_slug(const std::string& slug, SlugSet& slugs);

}  // namespace tolvar::format
