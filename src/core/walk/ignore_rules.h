// Ignore files: the rules of one file, and where git keeps the files that
// apply only inside a repository.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/walk/glob.h"

namespace tolvar::core {

// The patterns of one ignore file, in file order.
struct IgnoreRules {
  std::vector<Glob> globs;
};

enum class IgnoreMatch { None, Ignore, Whitelist };

// Compiles the text of an ignore file: one pattern per line (LF or CRLF), a
// leading byte-order mark skipped. A line that is no valid pattern matches
// nothing, as in git, and is dropped.
IgnoreRules parse_ignore_rules(std::string_view text);

// The rules of the file at `path`; nullopt when it is missing, unreadable,
// no regular file once links are followed (a FIFO, a device), over 16 MiB,
// or holds no pattern.
std::optional<IgnoreRules> read_ignore_file(const std::filesystem::path& path);

// What the last pattern of `rules` that matches `path` decides: Ignore, or
// Whitelist for a "!" pattern; None when no pattern matches. `path` is
// relative to the ignore file's directory.
IgnoreMatch match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir);

// The git directory of the working tree rooted at `dir`: `dir`/.git, or where
// a ".git" file's "gitdir:" line points. nullopt when `dir` has no ".git".
std::optional<std::filesystem::path> git_directory(const std::filesystem::path& dir);

// The user's global excludes file: core.excludesFile of the user's git
// configuration (read, like the ignore files, only from regular files), else
// $XDG_CONFIG_HOME/git/ignore or ~/.config/git/ignore.
// nullopt when neither the setting nor a home directory is known.
std::optional<std::filesystem::path> global_excludes_path();

}  // namespace tolvar::core
