// Open directories, listed whole and reached one from another, so that
// reaching an entry costs the same at any depth (where the system allows).
#pragma once

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/os.h"
#include "base/result.h"

namespace tolvar::base {

// One entry of a listing, as the listing tells it without a look at the
// entry itself.
struct DirectoryEntry {
  std::filesystem::path::string_type name;
  // The entry's own type (a link is a symlink); none where the listing does
  // not tell, and entry_status must be asked.
  std::filesystem::file_type type = std::filesystem::file_type::none;
  bool hidden = false;  // marked hidden by the file system's attribute (Windows)
};

// Every entry but "." and "..", in the system's order, and the error the
// listing broke off with after them (none when it ended well).
struct DirectoryListing {
  std::vector<DirectoryEntry> entries;
  std::error_code error;
};

// What an entry is, asked of the entry itself.
struct EntryStatus {
  std::filesystem::file_type type = std::filesystem::file_type::none;
  std::optional<FileIdentity> identity;
};

// A directory held open: on POSIX a descriptor its entries are reached
// through; on Windows its path, in the long form where it needs it. Closed
// when destroyed.
class Directory {
 public:
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // The directory at `path`, a link there followed. Fails with the system's
  // error, "Not a directory" for anything else.
  static Result<Directory, std::error_code> open(const std::filesystem::path& path);

  // The directory `name` of this one, whose whole path is `path` (what
  // Windows opens it by); a link there is followed. Fails as open.
  Result<Directory, std::error_code> open_child(const std::filesystem::path::string_type& name,
                                                const std::filesystem::path& path) const;

  // The whole listing, read at once.
  DirectoryListing list() const;

  // The entry `name` of this one (whose whole path is `path`): what it is
  // itself, or with `follow` what a link there points to, then also its
  // identity. Fails with the system's error.
  Result<EntryStatus, std::error_code> entry_status(const std::filesystem::path::string_type& name,
                                                    const std::filesystem::path& path, bool follow) const;

 private:
  Directory() = default;
#ifdef _WIN32
  std::filesystem::path path_;
#else
  int fd_ = -1;
#endif
};

}  // namespace tolvar::base
