#include "format/file_paths.h"

#include <cassert>

namespace tolvar::format {

namespace fs = std::filesystem;

FilePaths::FilePaths(const base::ScanResult& scan, Show show) {
  shown_.reserve(scan.files.size());
  index_.reserve(scan.files.size());
  // one slot per file, even for a path given twice, so that slot i is file i
  for (const base::FileRecord& file : scan.files) {
    index_.try_emplace(Key(file.path.native()), shown_.size());
    shown_.push_back(show(file.path, scan.root));
  }
  for (const base::FileRecord& file : scan.files) {
    for (const base::Symbol& symbol : file.symbols) {
      for (const base::Reference& reference : symbol.references) add(reference.from_file, scan.root, show);
    }
  }
}

// Keyed by the stored text: the walk produced every path of one file alike.
void FilePaths::add(const fs::path& path, const fs::path& root, Show show) {
  const auto [found, added] = index_.try_emplace(Key(path.native()), shown_.size());
  if (added) shown_.push_back(show(path, root));
}

const std::string& FilePaths::of_reference(const base::Reference& reference) const {
  const auto found = index_.find(Key(reference.from_file.native()));
  assert(found != index_.end());
  return shown_[found->second];
}

}  // namespace tolvar::format
