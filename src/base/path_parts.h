// The parts of a path, and what of a path lies below another: both read the
// same way, part by part, whatever the separators written.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace tolvar::base {

// The parts of `path` in order: a drive or share prefix as written, the root
// directory as one part (the platform's separator, whichever was written),
// then each name, ".." too. Repeated and trailing separators make no part,
// and "." is one only as the very first, so "./a//b/" and "./a/./b" both
// give ".", "a", "b".
std::vector<std::filesystem::path> path_parts(const std::filesystem::path& path);

// What follows the parts of `root` in `path`, each part compared exactly,
// from its first part to its last with the separators between them as
// stored; the empty path when nothing follows, none when `path` does not
// begin with the parts of `root`.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

// Whether `path` is `root` or lies below it: whether path_below gives a path.
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace tolvar::base
