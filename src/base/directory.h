// Open directories, listed whole and reached one from another, so that
// reaching an entry costs the same at any depth (where the system allows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
  std::uintmax_t size = 0;  // bytes, as the system tells it for a regular file
};

// A regular file open for reading, and its size when it was opened. Closed
// when destroyed.
class OpenFile {
 public:
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  // Bytes, asked of the open file when it was opened.
  std::uintmax_t size() const { return size_; }

  // Reads up to `count` bytes into `buffer` from where the last read ended;
  // how many it read, 0 at the end. Fails with the system's error.
  Result<std::size_t, std::error_code> read(char* buffer, std::size_t count);

 private:
  friend class Directory;
  OpenFile() = default;
  std::uintmax_t size_ = 0;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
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
  // Windows opens it by). A link there is followed with LinkUse::Follow and
  // refused with "Too many levels of symbolic links" (ELOOP) otherwise.
  // Fails as open.
  Result<Directory, std::error_code> open_child(const std::filesystem::path::string_type& name,
                                                const std::filesystem::path& path, LinkUse links) const;

  // The regular file `relative` below this directory (names joined by the
  // separator), whose whole path is `path`, open for reading. With
  // LinkUse::PassOver no link is followed on the way nor at the end, so a
  // directory swapped for a link leads nowhere; with LinkUse::Follow every
  // link is. Fails with the system's error; a link passed over, or anything
  // but a regular file, fails as a missing file (ENOENT) and is never waited
  // on.
  Result<OpenFile, std::error_code> open_file(const std::filesystem::path& relative, const std::filesystem::path& path,
                                              LinkUse links) const;

  // The size in bytes of what open_file would open, asked without reading
  // it (no permission to read is needed). Fails as open_file.
  Result<std::uintmax_t, std::error_code> file_size(const std::filesystem::path& relative,
                                                    const std::filesystem::path& path, LinkUse links) const;

  // The whole listing, read at once.
  DirectoryListing list() const;

  // The entry `name` of this one (whose whole path is `path`): what it is
  // and its size, of itself, or with `follow` of what a link there points
  // to, then also its identity. Fails with the system's error.
  Result<EntryStatus, std::error_code> entry_status(const std::filesystem::path::string_type& name,
                                                    const std::filesystem::path& path, bool follow) const;

 private:
  Directory() = default;
#ifdef _WIN32
  std::filesystem::path path_;
  // Where the system resolves the directory, links and all ("\\?\" form),
  // when it could tell: what a file opened below it without links must
  // resolve to.
  std::wstring final_path_;
#else
  int fd_ = -1;
#endif
};

}  // namespace tolvar::base
