// The shown path of every file of a scan, worked out once per document: the
// facts formats repeat a file's path for each reference made from it, and
// making a path relative is far dearer than looking it up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

class FilePaths {
 public:
  // How a path is shown: relative_path or relative_path_slash.
  using Show = std::string (*)(const std::filesystem::path& path, const std::filesystem::path& root);

  // Shows with `show` the path of each file of `scan` and the using file of
  // each reference (the same paths, unless a reference names a file that
  // the scan left out).
  FilePaths(const base::ScanResult& scan, Show show);

  // The shown path of the file at `index` of the scan's files.
  const std::string& of_file(std::size_t index) const { return shown_[index]; }

  // The shown using file of a reference of the scan.
  const std::string& of_reference(const base::Reference& reference) const;

 private:
  using Key = std::basic_string_view<std::filesystem::path::value_type>;

  void add(const std::filesystem::path& path, const std::filesystem::path& root, Show show);

  std::vector<std::string> shown_;
  std::unordered_map<Key, std::size_t> index_;
};

}  // namespace tolvar::format
