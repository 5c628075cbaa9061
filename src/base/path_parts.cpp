/*
 * Splits a path into parts recorded as offsets into its native string, then compares those parts
 * pair by pair. parts_of is the one scanner all three public functions share. begins_with tells
 * whether one path's parts start with another's. path_below cuts what follows straight out of the
 * path's own text, so the separators between the later parts stay as written.
 */
#include "base/path_parts.h"

#include <cstddef>

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

using Native = fs::path::string_type;

bool is_separator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// Where one part's text sits in the native string. The root separator is a
// part of its own, equal to any other root.
struct Part {
  std::size_t offset = 0;
  std::size_t length = 0;
  bool is_root = false;
};

// With "./a//b/", root_name is empty and text[0] is no separator, so the scan gives {0,1} ".",
// {2,1} "a" and {5,1} "b"; repeated and trailing separators are skipped by the continue below.
std::vector<Part> parts_of(const fs::path& path) {
  const Native& text = path.native();
  std::vector<Part> parts;
  // a drive or share prefix ("C:", "\\server\share") leads as one part;
  // paths on systems without them have none
  std::size_t i = path.root_name().native().size();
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
    // A "." is kept only when nothing precedes it, so "a/./b" gives "a", "b" and "/./a" gives the
    // root and "a".
    if (!is_dot || parts.empty()) parts.push_back({i, end - i, false});
    i = end;
  }
  return parts;
}

bool same_part(const Native& a_text, const Part& a, const Native& b_text, const Part& b) {
  // A root matches only a root, and any root matches any other whichever separator was written,
  // since its text is never compared.
  if (a.is_root || b.is_root) return a.is_root && b.is_root;
  return a_text.compare(a.offset, a.length, b_text, b.offset, b.length) == 0;
}

// Whether `path`'s parts begin with all of `root`'s.
bool begins_with(const Native& path, const std::vector<Part>& path_parts, const Native& root,
                 const std::vector<Part>& root_parts) {
  // A root with more parts than the path cannot be a prefix, and the indexing below relies on this
  // bound.
  if (root_parts.size() > path_parts.size()) return false;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (!same_part(path, path_parts[i], root, root_parts[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<fs::path> path_parts(const fs::path& path) {
  const Native& text = path.native();
  std::vector<fs::path> parts;
  for (const Part& part : parts_of(path)) {
    if (part.is_root) {
      // The root part is rebuilt from the platform's separator, not copied from the text.
      parts.emplace_back(Native(1, fs::path::preferred_separator));
    } else {
      parts.emplace_back(text.substr(part.offset, part.length));
    }
  }
  return parts;
}

std::optional<fs::path> path_below(const fs::path& path, const fs::path& root) {
  const Native& text = path.native();
  const std::vector<Part> parts = parts_of(path);
  const std::vector<Part> root_parts = parts_of(root);
  if (!begins_with(text, parts, root.native(), root_parts)) return std::nullopt;
  // Equal counts after a full prefix match mean the path is the root itself.
  if (root_parts.size() == parts.size()) return fs::path();
  // For "/x/y//z/" under "/x", begin is 3 (the offset of y) and end is 7 (the end of z), giving
  // "y//z".
  const std::size_t begin = parts[root_parts.size()].offset;
  const std::size_t end = parts.back().offset + parts.back().length;
  return fs::path(text.substr(begin, end - begin));
}

bool lies_under(const fs::path& path, const fs::path& root) {
  return begins_with(path.native(), parts_of(path), root.native(), parts_of(root));
}

}  // namespace tolvar::base
