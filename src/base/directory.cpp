/*
 * Wraps a directory so callers can open it, open named subdirectories, list its entries and ask
 * about one entry, with one body for Windows and one for POSIX. On Windows a Directory keeps only
 * its path, and each call resolves that path anew through the Find and CreateFile APIs. On POSIX
 * it owns a descriptor, and open_child, list and entry_status all resolve names against it with
 * openat, getdents64 or readdir, and fstatat. Moving hands the descriptor over and leaves the
 * source at -1, so exactly one object closes it. A listing returns whatever entries it gathered
 * together with the error that stopped it.
 */
#include "base/directory.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>

#include <cstddef>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvar::base {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

// A symbolic link or a junction is a link; any other reparse point (a file
// kept in the cloud, a deduplicated one) is what it holds.
fs::file_type listed_type(DWORD attributes, DWORD reparse_tag) {
  // The reparse tag in dwReserved0 only means something when the reparse-point attribute is set,
  // so the attribute is tested first.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return fs::file_type::symlink;
  }
  // Anything that is not a directory, devices included, is reported as regular here.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory : fs::file_type::regular;
}

}  // namespace

// The Windows object holds no handle, so a move only moves the path and there is nothing to close.
Directory::Directory(Directory&& other) noexcept : path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  path_ = std::move(other.path_);
  return *this;
}

Directory::~Directory() = default;

Result<Directory, std::error_code> Directory::open(const fs::path& path) {
  // This only checks that the path exists and is a directory. The directory is not held open, so
  // it can change before later calls use the path.
  const DWORD attributes = ::GetFileAttributesW(system_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(error_from_windows(::GetLastError()));
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fail(std::make_error_code(std::errc::not_a_directory));
  Directory directory;
  directory.path_ = path;
  return directory;
}

// The Windows body ignores the name and opens the whole path again; the POSIX body resolves the
// name against this directory's descriptor instead.
Result<Directory, std::error_code> Directory::open_child(const fs::path::string_type&, const fs::path& path) const {
  return open(path);
}

DirectoryListing Directory::list() const {
  DirectoryListing listing;
  // the long form lists a directory at any length; the classic one stops at
  // 260 characters
  WIN32_FIND_DATAW data;
  // The pattern path_/"*" matches every entry, and FindExInfoBasic skips fetching the short 8.3
  // name.
  HANDLE find = ::FindFirstFileExW(system_path(path_ / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A search that matched nothing becomes an empty listing with no error.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) listing.error = error_from_windows(code);
    return listing;
  }
  do {
    const std::wstring_view name = data.cFileName;
    // A continue inside do-while jumps to the condition, so FindNextFileW still advances.
    if (name == L"." || name == L"..") continue;
    listing.entries.push_back(DirectoryEntry{std::wstring(name), listed_type(data.dwFileAttributes, data.dwReserved0),
                                             (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
  } while (::FindNextFileW(find, &data));
  // GetLastError is read before FindClose can overwrite it; ERROR_NO_MORE_FILES marks the normal
  // end.
  const DWORD code = ::GetLastError();
  if (code != ERROR_NO_MORE_FILES) listing.error = error_from_windows(code);
  ::FindClose(find);
  return listing;
}

Result<EntryStatus, std::error_code> Directory::entry_status(const fs::path::string_type&, const fs::path& path,
                                                             bool follow) const {
  const std::wstring name = system_path(path).native();
  // Without follow, the Find API describes the entry itself (a link comes back as symlink) but
  // gives no identity.
  if (!follow) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(name.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
    ::FindClose(find);
    return EntryStatus{listed_type(data.dwFileAttributes, data.dwReserved0), std::nullopt};
  }
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory
  HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  // The code is captured before CloseHandle, which may change the last error.
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (!got) return fail(error_from_windows(code));
  const fs::file_type type =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory : fs::file_type::regular;
  // The file index is built from its two halves, so high 1 and low 2 give 0x100000002.
  return EntryStatus{type, FileIdentity{info.dwVolumeSerialNumber,
                                        (static_cast<std::uintmax_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}

#else

namespace {

// This must be called straight after the failing call, before anything else can change errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

fs::file_type type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return fs::file_type::regular;
  if (S_ISDIR(mode)) return fs::file_type::directory;
  if (S_ISLNK(mode)) return fs::file_type::symlink;
  if (S_ISFIFO(mode)) return fs::file_type::fifo;
  if (S_ISSOCK(mode)) return fs::file_type::socket;
  if (S_ISCHR(mode)) return fs::file_type::character;
  if (S_ISBLK(mode)) return fs::file_type::block;
  // An unrecognised mode maps to unknown, whereas listed_type gives none.
  return fs::file_type::unknown;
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
      // None, which DT_UNKNOWN also yields, tells the caller to ask entry_status instead.
      return fs::file_type::none;
  }
}

}  // namespace

// The source is set to -1 so its destructor does not close the descriptor now owned here.
Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  // Without this guard, a self-move would close fd_ and then keep the closed number.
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
  // O_DIRECTORY makes anything else fail with ENOTDIR, and O_CLOEXEC keeps the descriptor out of
  // child processes.
  directory.fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory.fd_ < 0) return fail(last_error());
  return directory;
}

Result<Directory, std::error_code> Directory::open_child(const fs::path::string_type& name, const fs::path&) const {
  Directory directory;
  // Opening by name relative to fd_ keeps the lookup cost the same at any depth.
  directory.fd_ = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory.fd_ < 0) return fail(last_error());
  return directory;
}

#ifdef __linux__

// The records straight from the kernel, read into one buffer through the
// directory's own descriptor: a directory stream would first duplicate the
// descriptor, check it twice and rewind it, six calls more per directory,
// and a project has thousands.
DirectoryListing Directory::list() const {
  // lseek returns the new offset, so anything but 0 is a failure.
  DirectoryListing listing;
  // from the first entry, whatever read this descriptor before
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    listing.error = last_error();
    return listing;
  }
  // Each getdents64 call packs as many whole records as fit into these 32 KiB.
  alignas(dirent64) char buffer[32 << 10];
  while (true) {
    const ssize_t got = ::getdents64(fd_, buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is simply retried.
      if (errno == EINTR) continue;
      listing.error = last_error();
      break;
    }
    // A return of 0 means every record has been read.
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      dirent64 entry;
      // the records are packed to their own lengths: copy the head out
      // rather than read through a pointer the buffer may not align
      std::memcpy(&entry, buffer + at, offsetof(dirent64, d_name));
      // d_name ends in a NUL inside the record, which is where the view stops.
      const std::string_view name(buffer + at + offsetof(dirent64, d_name));
      // The offset advances by d_reclen, padding included, before the skip below, so skipping "."
      // cannot loop.
      at += entry.d_reclen;
      if (name == "." || name == "..") continue;
      // Hidden is always false on POSIX.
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
  // fdopendir takes ownership of own, and closedir later closes it, not fd_.
  DIR* stream = ::fdopendir(own);
  if (stream == nullptr) {
    listing.error = last_error();
    ::close(own);
    return listing;
  }
  // a duplicate shares the position: start from the first entry
  ::rewinddir(stream);
  while (true) {
    // readdir returns null both at the end and on error; only a changed errno tells the two apart.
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
  // Flags of 0 follow a link; AT_SYMLINK_NOFOLLOW describes the link itself.
  struct stat info {};
  if (::fstatat(fd_, name.c_str(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return fail(last_error());
  EntryStatus status{type_of_mode(info.st_mode), std::nullopt};
  // The device and inode pair is only recorded for the followed target.
  if (follow) {
    status.identity = FileIdentity{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino)};
  }
  return status;
}

#endif

}  // namespace tolvar::base
