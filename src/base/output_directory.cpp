#include "base/output_directory.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

Failure<Error> system_failure(int error) { return fail(make_error(std::generic_category().message(error))); }

// Ours by its prefix: every run removes what one that ended left with it.
std::string temporary_name() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  return ".tolvar-tmp-" + std::to_string(random());
}

}  // namespace

PendingFile::PendingFile(PendingFile&& other) noexcept
    : directory_(std::move(other.directory_)),
      name_(std::move(other.name_)),
      directory_handle_(other.directory_handle_),
      file_(std::exchange(other.file_, -1)),
      registered_(std::exchange(other.registered_, false)) {
  other.name_.clear();
}

PendingFile::~PendingFile() { discard(); }

OutputDirectory::OutputDirectory(OutputDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

Result<void> OutputDirectory::replace(const fs::path& name, std::string_view text) const {
  return replace_with_pieces(name, std::span<const std::string_view>(&text, 1));
}

Result<void> OutputDirectory::replace_with_pieces(const fs::path& name,
                                                  std::span<const std::string_view> pieces) const {
  Result<PendingFile> file = new_file();
  if (!file) return fail(file.error());
  if (Result<void> written = file->write(pieces); !written) return written;
  return file->put_in_place(name);
}

#ifdef _WIN32

namespace {

Failure<Error> windows_failure(DWORD error) { return system_failure(errno_from_windows(error)); }

// The temporary file in flight, for the console handler, which runs on a
// thread of its own while the others go on: fixed storage, published last.
struct InFlight {
  std::atomic<bool> taken{false};
  std::atomic<bool> set{false};
  wchar_t path[32800] = {};
};
InFlight in_flight;

bool register_in_flight(const fs::path& path) {
  const std::wstring& text = path.native();
  if (text.size() >= std::size(in_flight.path) || in_flight.taken.exchange(true)) return false;
  text.copy(in_flight.path, text.size());
  in_flight.path[text.size()] = L'\0';
  in_flight.set.store(true);
  return true;
}

void unregister_in_flight() {
  in_flight.set.store(false);
  in_flight.taken.store(false);
}

BOOL WINAPI remove_in_flight(DWORD) {
  // the file was opened to be deleted while open: it goes when the process ends
  if (in_flight.set.load()) ::DeleteFileW(in_flight.path);
  // not handled here: the next handler, the system's, ends the process
  return FALSE;
}

}  // namespace

void remove_temporary_file_on_interrupt() { ::SetConsoleCtrlHandler(remove_in_flight, TRUE); }

void PendingFile::discard() {
  if (file_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(file_, -1)));
  if (!name_.empty()) ::DeleteFileW(system_path(directory_ / name_).c_str());
  name_.clear();
  if (std::exchange(registered_, false)) unregister_in_flight();
}

Result<void> PendingFile::write(std::string_view text) { return write(std::span<const std::string_view>(&text, 1)); }

Result<void> PendingFile::write(std::span<const std::string_view> pieces) {
  if (const int error = write_to_handle(reinterpret_cast<HANDLE>(file_), pieces); error != 0) {
    return system_failure(error);
  }
  return ok();
}

Result<void> PendingFile::put_in_place(const fs::path& name) {
  if (!::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(file_, -1)))) {
    const DWORD error = ::GetLastError();
    discard();
    return windows_failure(error);
  }
  const std::wstring target = system_path(directory_ / name).native();
  const std::wstring source = system_path(directory_ / name_).native();
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const bool regular = attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  // a regular file is replaced keeping its access rules and attributes, as
  // the permission bits are kept elsewhere; anything else is renamed over
  const BOOL moved =
      regular ? ::ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)
              : ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!moved) {
    const DWORD error = ::GetLastError();
    discard();
    return windows_failure(error);
  }
  name_.clear();
  discard();
  return ok();
}

Result<OutputDirectory> OutputDirectory::open(const fs::path& path, LinkUse links) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // without delete sharing the directory can be neither renamed nor removed
  // while the handle is open, so its path names it until the handle closes
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == LinkUse::Follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE handle = ::CreateFileW(system_path(error ? path : absolute).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows_failure(::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      is_link_handle(handle)) {
    ::CloseHandle(handle);
    return system_failure(ENOTDIR);
  }
  return OutputDirectory(reinterpret_cast<std::intptr_t>(handle), error ? path : absolute);
}

OutputDirectory::~OutputDirectory() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Result<PendingFile> OutputDirectory::new_file() const {
  PendingFile file;
  file.directory_handle_ = handle_;
  file.directory_ = path_;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporary_name();
    const fs::path path = system_path(path_ / name);
    file.registered_ = register_in_flight(path);
    // delete sharing lets an interrupt remove the file while it is open
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      file.file_ = reinterpret_cast<std::intptr_t>(handle);
      file.name_ = name;
      return file;
    }
    const DWORD error = ::GetLastError();
    if (std::exchange(file.registered_, false)) unregister_in_flight();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return windows_failure(error);
  }
  return system_failure(EEXIST);
}

bool OutputDirectory::has_entry(const fs::path& name) const {
  return ::GetFileAttributesW(system_path(path_ / name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result<std::vector<fs::path>, std::error_code> OutputDirectory::file_names() const {
  std::vector<fs::path> names;
  std::error_code error;
  fs::directory_iterator entries(system_path(path_), error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    std::error_code gone;
    const fs::file_status status = entries->symlink_status(gone);
    if (gone) continue;
    if (fs::is_regular_file(status) || fs::is_symlink(status)) names.push_back(entries->path().filename());
  }
  if (error) return fail(error);
  return names;
}

bool OutputDirectory::remove_file(const fs::path& name) const { return remove_file_entry(path_ / name); }

// A writer's handle, open from the file's creation until just before the
// rename, shares no writing: an open that shares nothing fails while it is
// there, and otherwise takes the file with it when it closes. (The gap
// between the writer's close and its rename stays unguarded.)
bool OutputDirectory::remove_abandoned_file(const fs::path& name) const {
  HANDLE handle = ::CreateFileW(system_path(path_ / name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  return ::CloseHandle(handle) != 0;
}

#else

namespace {

// The temporary file in flight, for the interrupt handler, which may neither
// allocate nor lock: fixed storage, published through the directory.
struct InFlight {
  std::atomic<bool> taken{false};
  std::atomic<int> directory{-1};
  char name[64] = {};
};
InFlight in_flight;

// False when another write holds the one place (its file is then left to
// the next run's sweep).
bool register_in_flight(int directory, const std::string& name) {
  if (name.size() >= sizeof in_flight.name || in_flight.taken.exchange(true)) return false;
  name.copy(in_flight.name, name.size());
  in_flight.name[name.size()] = '\0';
  in_flight.directory.store(directory);
  return true;
}

void unregister_in_flight() {
  in_flight.directory.store(-1);
  in_flight.taken.store(false);
}

// An advisory lock on a directory handle for as long as it lives; none when
// the system refuses it.
class DirectoryLock {
 public:
  DirectoryLock(int directory, int operation) : directory_(directory) {
    int result = 0;
    while ((result = ::flock(directory, operation)) != 0 && errno == EINTR) {
    }
    held_ = result == 0;
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock() {
    if (held_) ::flock(directory_, LOCK_UN);
  }
  bool held() const { return held_; }

 private:
  int directory_;
  bool held_ = false;
};

extern "C" void remove_in_flight_and_reraise(int signal_number) {
  const int directory = in_flight.directory.load();
  if (directory >= 0) ::unlinkat(directory, in_flight.name, 0);
  // SA_RESETHAND put the default action back: the signal now ends the
  // process as it would have without this handler
  ::raise(signal_number);
}

}  // namespace

void remove_temporary_file_on_interrupt() {
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = remove_in_flight_and_reraise;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(number, &action, nullptr);
  }
}

void PendingFile::discard() {
  // removed while still locked: no other run's sweep takes it in between
  if (!name_.empty()) ::unlinkat(static_cast<int>(directory_handle_), name_.c_str(), 0);
  name_.clear();
  if (file_ >= 0) ::close(static_cast<int>(std::exchange(file_, -1)));
  if (std::exchange(registered_, false)) unregister_in_flight();
}

Result<void> PendingFile::write(std::string_view text) { return write(std::span<const std::string_view>(&text, 1)); }

Result<void> PendingFile::write(std::span<const std::string_view> pieces) {
  if (const int error = write_to_descriptor(static_cast<int>(file_), pieces); error != 0) return system_failure(error);
  return ok();
}

Result<void> PendingFile::put_in_place(const fs::path& name) {
  const int directory = static_cast<int>(directory_handle_);
  const int fd = static_cast<int>(file_);
  struct stat old {};
  if (::fstatat(directory, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    // the owner first, as a change of owner may clear permission bits; where
    // the process may not give the file away, it stays the process's own
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    ::fchmod(fd, old.st_mode & 0777);
  }
  // The lock belongs to the open file, not to a handle: a second handle
  // keeps it until the file has its final name, while the first is closed
  // before the rename, as a close is where a failed write-back shows.
  file_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (::close(fd) != 0) {
    const int error = errno;
    discard();
    return system_failure(error);
  }
  if (::renameat(directory, name_.c_str(), directory, name.c_str()) != 0) {
    const int error = errno;
    discard();
    return system_failure(error);
  }
  name_.clear();
  discard();
  return ok();
}

Result<OutputDirectory> OutputDirectory::open(const fs::path& path, LinkUse links) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == LinkUse::Follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return system_failure(errno);
  return OutputDirectory(fd, path);
}

OutputDirectory::~OutputDirectory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// A temporary name given to an open file, and whether the interrupt
// handler knows it.
struct GivenName {
  std::string name;
  bool registered = false;
};

// A fresh temporary name for the nameless file `fd`, registered before the
// link so that an interrupt right after finds it; none when no link could
// be made.
std::optional<GivenName> give_temporary_name(int directory, int fd) {
  // the descriptor's entry names an open file without a privilege, which
  // a link from the descriptor itself would need
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 16; ++attempt) {
    GivenName given{temporary_name(), false};
    given.registered = register_in_flight(directory, given.name);
    if (::linkat(AT_FDCWD, entry.c_str(), directory, given.name.c_str(), AT_SYMLINK_FOLLOW) == 0) return given;
    const int error = errno;
    if (given.registered) unregister_in_flight();
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Result<PendingFile> OutputDirectory::new_file() const {
  const int directory = static_cast<int>(handle_);
  PendingFile file;
  file.directory_handle_ = handle_;
  file.directory_ = path_;
  // A file in flight is locked from before it has a name until it has its
  // final one; the sweep of another run removes only files it can lock.
  const int nameless = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (nameless >= 0) {
    ::flock(nameless, LOCK_EX | LOCK_NB);
    if (std::optional<GivenName> given = give_temporary_name(directory, nameless)) {
      file.file_ = nameless;
      file.name_ = std::move(given->name);
      file.registered_ = given->registered;
      return file;
    }
    ::close(nameless);
  }
  // Where the file system makes no nameless files (or the descriptor's entry
  // cannot name one), the file is locked just after its creation, and the
  // directory is held shared in between: a sweep looks only while it holds
  // the directory exclusively, which it does for one file at a time, so a
  // few short tries see one through. A lock held longer is not ours (a
  // user's `flock` around the run) and is never waited on. Where the system
  // refuses such locks (NFS cannot lock a directory exclusively) the sweep
  // removes nothing.
  std::optional<DirectoryLock> shared;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shared.emplace(directory, LOCK_SH | LOCK_NB);
    if (shared->held()) break;
  }
  // the refusal of anything that exists, links included, makes the file
  // always our own new one
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporary_name();
    // known before it exists: an interrupt right after the creation finds it
    file.registered_ = register_in_flight(directory, name);
    const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      file.file_ = fd;
      file.name_ = name;
      return file;
    }
    const int error = errno;
    if (std::exchange(file.registered_, false)) unregister_in_flight();
    if (error != EEXIST) return system_failure(error);
  }
  return system_failure(EEXIST);
}

bool OutputDirectory::has_entry(const fs::path& name) const {
  struct stat info {};
  return ::fstatat(static_cast<int>(handle_), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

Result<std::vector<fs::path>, std::error_code> OutputDirectory::file_names() const {
  std::vector<fs::path> names;
  const int listing_fd = ::dup(static_cast<int>(handle_));
  if (listing_fd < 0) return fail(std::error_code(errno, std::generic_category()));
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    return fail(std::error_code(error, std::generic_category()));
  }
  // a duplicate shares the position of the handle's earlier listings
  ::rewinddir(listing);
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) break;
    struct stat info {};
    // an entry gone since it was listed is no file of ours any more
    if (::fstatat(static_cast<int>(handle_), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) names.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return fail(std::error_code(error, std::generic_category()));
  return names;
}

bool OutputDirectory::remove_file(const fs::path& name) const {
  return ::unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0;
}

bool OutputDirectory::remove_abandoned_file(const fs::path& name) const {
  const int directory = static_cast<int>(handle_);
  // never waited for: a writer holds the directory only for a moment, and
  // a file left now goes at a later run
  const DirectoryLock exclusive(directory, LOCK_EX | LOCK_NB);
  if (!exclusive.held()) return false;
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // a link is never a file in flight
    return errno == ELOOP && ::unlinkat(directory, name.c_str(), 0) == 0;
  }
  const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(directory, name.c_str(), 0) == 0;
  ::close(fd);
  return removed;
}

#endif

}  // namespace tolvar::base
