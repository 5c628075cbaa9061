// Directory walking that honours ignore files, hidden entries and the
// include/exclude override globs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/directory.h"
#include "base/result.h"

namespace tolvar::core {

// A compiled set of override globs in .gitignore syntax, matched
// case-sensitively against the path below the root. A pattern starting with
// "!" excludes; any other pattern includes. The last matching pattern decides.
class OverrideSet {
 public:
  struct Impl;
  OverrideSet();
  OverrideSet(std::shared_ptr<const Impl> impl);
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

// Why an override pattern was refused: its index among the patterns given to
// build_overrides and the glob parser's message.
struct OverrideError {
  std::size_t index = 0;
  std::string message;
};

// Compiles `patterns` (in the order given; "!" prefix marks an exclude).
// Fails on the first pattern that is not a valid glob.
base::Result<OverrideSet, OverrideError> build_overrides(const std::vector<std::string>& patterns);

struct WalkSettings {
  // Skip hidden entries and honour .ignore, .gitignore, .git/info/exclude,
  // the global git excludes file and the ignore files of parent directories.
  bool respect_ignore = true;
  bool follow_links = false;
  std::optional<OverrideSet> overrides;
  // Also walk, in the same pass, as a plain walk would: the same ignore
  // rules, but no overrides and links never followed. Entries only that walk
  // has are reported too, and each item tells which walks have it.
  bool with_plain = false;
};

struct WalkEntry {
  std::filesystem::path path;  // the root joined with the path below it
  std::size_t below_root = 0;  // where the path below the root starts in `path`
  // The entry's type; with links followed, a link reports its target's type.
  std::filesystem::file_type type = std::filesystem::file_type::none;
  bool is_symlink = false;  // the entry itself is a symbolic link
  std::size_t depth = 0;    // 0 for the root itself
  bool in_main = true;      // the walk the settings describe has the entry
  bool in_plain = false;    // the plain walk has it (only with `with_plain`)
  // The open directory the entry is listed in, to read the entry through
  // rather than by its path: valid only during the visit; null for the root.
  const base::Directory* directory = nullptr;
};

struct WalkError {
  std::filesystem::path path;  // the path the error is about
  std::string message;         // a complete message naming the path
  bool in_main = true;         // false for an error only the plain walk meets
};

using WalkItem = std::variant<WalkEntry, WalkError>;

// Called once per item in walk order; return false to stop the walk.
using WalkVisitor = std::function<bool(const WalkItem& item)>;

// Walks `root` depth first in the file system's order (no sorting), reporting
// the root itself first. Entries pruned by the rules are not reported, and
// pruned directories are not entered. Errors are reported as items. With
// `with_plain`, the entries of each walk come in that walk's own order.
void walk(const std::filesystem::path& root, const WalkSettings& settings, const WalkVisitor& visit);

// The same, listing the root through `root_directory`, the directory open at
// `root`, which the caller keeps (to read the files found below it, say).
void walk(const std::filesystem::path& root, const base::Directory& root_directory, const WalkSettings& settings,
          const WalkVisitor& visit);

}  // namespace tolvar::core
