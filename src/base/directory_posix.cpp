#include "base/directory.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define TOLVAR_HAS_OPENAT2 1
#endif

#include "base/brief_descriptors.h"

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

fs::file_type type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  return fs::file_type::unknown;
}

#ifdef O_PATH
// opens what needs no permission to read: a directory only passed through,
// a file only looked at
constexpr int look_only = O_PATH;
#else
constexpr int look_only = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif

// Whether the entry `name` of the directory open as `dir` is a symbolic link.
bool is_link_at(int dir, const char* name) {
  struct stat info {};
  return ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// An open that found a link where none may be followed (ELOOP), a link that
// would lead out (EXDEV) or a socket (ENXIO) found no file to read there.
std::error_code as_missing_unless_real(int error) {
  if (error == ELOOP || error == EXDEV || error == ENXIO) error = ENOENT;
  return std::error_code(error, std::generic_category());
}

// `relative` opened below `dir` one name at a time, each directory on the way
// opened without following a link: where the kernel cannot resolve a whole
// path beneath a directory itself.
int open_by_components(int dir, std::string_view relative, int flags) {
  int held = -1;
  int at = dir;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const std::size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - start;
    const std::string name(relative.substr(start, length));
    if (name == "..") {
      if (held >= 0) ::close(held);
      errno = EXDEV;
      return -1;
    }
    if (slash == std::string_view::npos) {
      const int fd = ::openat(at, name.c_str(), flags | O_NOFOLLOW);
      const int error = errno;
      if (held >= 0) ::close(held);
      errno = error;
      return fd;
    }
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    const int next = ::openat(at, name.c_str(), look_only | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      int error = errno;
      if (error == ENOTDIR && is_link_at(at, name.c_str())) error = ELOOP;
      if (held >= 0) ::close(held);
      errno = error;
      return -1;
    }
    if (held >= 0) ::close(held);
    held = next;
    at = next;
  }
}

// `relative` opened below `dir` with no link followed anywhere on the way, in
// one call where the kernel has openat2 (Linux 5.6 on).
int open_beneath(int dir, const std::string& relative, int flags) {
#if defined(TOLVAR_HAS_OPENAT2) && defined(SYS_openat2)
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // no openat2 (an older kernel, or a filter that forbids it), or a rename
  // raced with the lookup: the same, a name at a time
  if (errno != ENOSYS && errno != EPERM && errno != EAGAIN) return -1;
#endif
  return open_by_components(dir, relative, flags);
}

fs::file_type listed_type(unsigned char type) {
  switch (type) {
    case DT_REG:
      return fs::file_type::regular;
    case DT_DIR:
      return fs::file_type::directory;
    case DT_LNK:
      return fs::file_type::symlink;
    case DT_FIFO:
      return fs::file_type::fifo;
    case DT_SOCK:
      return fs::file_type::socket;
    case DT_CHR:
      return fs::file_type::character;
    case DT_BLK:
      return fs::file_type::block;
    default:
      return fs::file_type::none;
  }
}

}  // namespace

Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

Result<Directory, std::error_code> Directory::open(const fs::path& path) {
  Directory directory;
  directory.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory.fd_ < 0) return fail(last_error());
  return directory;
}

Result<Directory, std::error_code> Directory::open_child(const fs::path::string_type& name, const fs::path&,
                                                        LinkUse links) const {
  Directory directory;
  const int no_link = links == LinkUse::Follow ? 0 : O_NOFOLLOW;
  directory.fd_ = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_link);
  if (directory.fd_ >= 0) return directory;
  const int error = errno;
  // with O_DIRECTORY a link passed over fails as a file would, "Not a
  // directory": tell the two apart
  if (error == ENOTDIR && no_link != 0 && is_link_at(fd_, name.c_str())) {
    return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  return fail(std::error_code(error, std::generic_category()));
}

OpenFile::OpenFile(OpenFile&& other) noexcept : size_(other.size_), fd_(std::exchange(other.fd_, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
      brief_descriptor_closed();
    }
    size_ = other.size_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    brief_descriptor_closed();
  }
}

Result<std::size_t, std::error_code> OpenFile::read(char* buffer, std::size_t count) {
  while (true) {
    const ssize_t got = ::read(fd_, buffer, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return fail(last_error());
  }
}

Result<OpenFile, std::error_code> Directory::open_file(const fs::path& relative, const fs::path&, LinkUse links) const {
  // O_NONBLOCK: a FIFO swapped in since the walk saw a file is not waited
  // on; O_NOCTTY: a terminal is never made this process's own
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = open_brief_descriptor([&] {
    return links == LinkUse::Follow ? ::openat(fd_, relative.c_str(), flags)
                                    : open_beneath(fd_, relative.native(), flags);
  });
  if (fd < 0) return fail(as_missing_unless_real(errno));
  OpenFile file;
  file.fd_ = fd;
  // the one look at the file, made on what was opened: nothing swapped in
  // after it is read
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(last_error());
  if (!S_ISREG(info.st_mode)) return fail(std::make_error_code(std::errc::no_such_file_or_directory));
  file.size_ = info.st_size > 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
  return file;
}

Result<std::uintmax_t, std::error_code> Directory::file_size(const fs::path& relative, const fs::path&,
                                                             LinkUse links) const {
  const int flags = look_only | O_CLOEXEC;
  const int fd = links == LinkUse::Follow ? ::openat(fd_, relative.c_str(), flags)
                                          : open_beneath(fd_, relative.native(), flags);
  if (fd < 0) return fail(as_missing_unless_real(errno));
  struct stat info {};
  const int got = ::fstat(fd, &info);
  const std::error_code error = got != 0 ? last_error() : std::error_code();
  ::close(fd);
  if (got != 0) return fail(error);
  if (!S_ISREG(info.st_mode)) return fail(std::make_error_code(std::errc::no_such_file_or_directory));
  return info.st_size > 0 ? static_cast<std::uintmax_t>(info.st_size) : std::uintmax_t{0};
}

#ifdef __linux__

// The records straight from the kernel, read into one buffer through the
// directory's own descriptor: a directory stream would first duplicate the
// descriptor, check it twice and rewind it, six calls more per directory,
// and a project has thousands.
DirectoryListing Directory::list() const {
  DirectoryListing listing;
  // from the first entry, whatever read this descriptor before
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    listing.error = last_error();
    return listing;
  }
  alignas(dirent64) char buffer[32 << 10];
  while (true) {
    const ssize_t got = ::getdents64(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      listing.error = last_error();
      break;
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      dirent64 entry;
      // the records are packed to their own lengths: copy the head out
      // rather than read through a pointer the buffer may not align
      std::memcpy(&entry, buffer + at, offsetof(dirent64, d_name));
      const std::string_view name(buffer + at + offsetof(dirent64, d_name));
      at += entry.d_reclen;
      if (name == "." || name == "..") continue;
      listing.entries.push_back(DirectoryEntry{std::string(name), listed_type(entry.d_type), false});
    }
  }
  return listing;
}

#else

DirectoryListing Directory::list() const {
  DirectoryListing listing;
  // the stream takes a descriptor of its own, so this one stays open for
  // the entries below
  const int own = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    listing.error = last_error();
    return listing;
  }
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    listing.error = last_error();
    ::close(own);
    return listing;
  }
  // a duplicate shares the position: start from the first entry
  ::rewinddir(stream);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      if (errno != 0) listing.error = last_error();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.entries.push_back(DirectoryEntry{std::string(name), listed_type(entry->d_type), false});
  }
  ::closedir(stream);
  return listing;
}

#endif

Result<EntryStatus, std::error_code> Directory::entry_status(const fs::path::string_type& name, const fs::path&,
                                                             bool follow) const {
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return fail(last_error());
  EntryStatus status{type_of_mode(info.st_mode), std::nullopt,
                     info.st_size > 0 ? static_cast<std::uintmax_t>(info.st_size) : std::uintmax_t{0}};
  if (follow) {
    status.identity = FileIdentity{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino)};
  }
  return status;
}

}  // namespace tolvar::base
