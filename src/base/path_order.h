// Ordering of paths component by component, the order of every list of a scan.
#pragma once

#include <algorithm>
#include <filesystem>
#include <vector>

namespace tolvar::base {

// True when `a` sorts before `b`: components compared pair by pair by their
// bytes as UTF-8 (code point order for UTF-16 names), a path that runs out
// first coming first (so a/b before a-b).
bool path_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Stable sort of records by their `path` field.
template <typename Record>
void sort_by_path(std::vector<Record>& records) {
  // a walk lists names in this order already, so the sort is mostly a check
  const auto less = [](const Record& x, const Record& y) { return path_less(x.path, y.path); };
  if (std::is_sorted(records.begin(), records.end(), less)) return;
  std::stable_sort(records.begin(), records.end(), less);
}

}  // namespace tolvar::base
