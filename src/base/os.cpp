#include "base/os.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
// after windows.h, whose types it uses
#include <shellapi.h>

#include "base/utf8.h"
#else
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pwd.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/brief_descriptors.h"
#endif

namespace tolvar::base {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

}  // namespace

std::optional<std::string> environment_variable(const char* name) {
  // getenv answers in the ANSI code page, which cannot hold every name
  const wchar_t* value = ::_wgetenv(widen(name).c_str());
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return utf16_to_utf8(value).text;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) arguments.push_back(utf16_to_utf8(wide[index]).text);
  ::LocalFree(wide);
  return arguments;
}

std::FILE* open_file(const fs::path& path, const char* mode) {
  const std::string_view flags = mode;
  const std::wstring name = system_path(path).native();
  if (flags.find('x') == std::string_view::npos) {
    return ::_wfopen(name.c_str(), std::wstring(flags.begin(), flags.end()).c_str());
  }
  // the C library Windows programs link knows no "x": ask for a new file
  // from the lower level, which does
  std::string rest;
  for (const char c : flags) {
    if (c != 'x') rest += c;
  }
  const int access = rest.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY;
  const int text = rest.find('b') != std::string::npos ? _O_BINARY : _O_TEXT;
  const int fd = ::_wopen(name.c_str(), access | _O_CREAT | _O_EXCL | text, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = ::_fdopen(fd, rest.c_str());
  if (file == nullptr) ::_close(fd);
  return file;
}

// the C runtime keeps 0, 1 and 2 for the standard streams even with no handle behind them
void fill_closed_standard_descriptors() {}

void use_binary_stdio() {
  ::_setmode(::_fileno(stdin), _O_BINARY);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

fs::path system_path(const fs::path& path) {
  // below the classic limit (less room for a name a directory must leave)
  // every call takes the path as it is
  constexpr std::size_t classic_limit = 247;
  const std::wstring& text = path.native();
  if (text.size() < classic_limit || text.starts_with(LR"(\\?\)")) return path;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  // the prefix turns off the system's own clean-up of "." and "..", and
  // takes only backslashes
  std::wstring clean = absolute.lexically_normal().make_preferred().native();
  if (clean.starts_with(LR"(\\)")) return fs::path(LR"(\\?\UNC\)" + clean.substr(2));
  return fs::path(LR"(\\?\)" + clean);
}

std::optional<fs::path> home_directory() {
  // git looks at HOME first, then the profile directory
  if (std::optional<std::string> home = environment_variable("HOME")) return fs::path(*home);
  if (std::optional<std::string> profile = environment_variable("USERPROFILE")) return fs::path(*profile);
  return std::nullopt;
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory
  HANDLE handle = ::CreateFileW(system_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!got) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uintmax_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  HANDLE handle = ::CreateFileW(system_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  // the name the file system holds for what the handle reached, with the
  // case of every name on disk and an upper-case drive letter
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (length >= name.size()) {
    name.resize(length);
    length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  }
  ::CloseHandle(handle);
  if (length == 0 || length >= name.size()) return std::nullopt;
  name.resize(length);
  // the answer always comes as a \\?\ path; the usual form is the one
  // std::filesystem::canonical gives
  if (name.starts_with(LR"(\\?\UNC\)")) return fs::path(LR"(\\)" + name.substr(8));
  if (name.starts_with(LR"(\\?\)")) return fs::path(name.substr(4));
  return fs::path(name);
}

std::error_code error_from_windows(unsigned long error) {
  const auto generic = [](int number) { return std::error_code(number, std::generic_category()); };
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return generic(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return generic(EACCES);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return generic(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return generic(ENOSPC);
    case ERROR_DIRECTORY:
      return generic(ENOTDIR);
    case ERROR_FILENAME_EXCED_RANGE:
      return generic(ENAMETOOLONG);
    default:
      return std::error_code(static_cast<int>(error), std::system_category());
  }
}

int errno_from_windows(unsigned long error) {
  const std::error_code code = error_from_windows(error);
  return code.category() == std::generic_category() ? code.value() : EIO;
}

bool is_link_handle(void* handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag.ReparseTag);
}

namespace {

HANDLE open_for_reading(const fs::path& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

std::FILE* open_regular_file(const fs::path& path, LinkUse links) {
  // open first, then look at what was opened: nothing can be swapped in
  // between the look and the read
  HANDLE handle = open_for_reading(path, links == LinkUse::Follow);
  if (handle != INVALID_HANDLE_VALUE && links == LinkUse::PassOver && !is_link_handle(handle)) {
    BY_HANDLE_FILE_INFORMATION info{};
    // a reparse point that is no link is read through its own driver
    if (::GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(handle);
      handle = open_for_reading(path, true);
      if (handle != INVALID_HANDLE_VALUE && is_link_handle(handle)) {
        ::CloseHandle(handle);
        errno = ENOENT;
        return nullptr;
      }
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_from_windows(::GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || is_link_handle(handle)) {
    ::CloseHandle(handle);
    errno = ENOENT;
    return nullptr;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = ::_fdopen(fd, "rb");
  if (file == nullptr) ::_close(fd);
  return file;
}

void close_regular_file(std::FILE* file) { std::fclose(file); }

std::optional<std::size_t> open_file_limit() { return std::nullopt; }

void keep_freed_memory(std::size_t) {}

void release_freed_memory() {}

std::size_t usable_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
    std::size_t count = 0;
    for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
    return count;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::uintmax_t> open_file_size(std::FILE* file) {
  struct _stat64 info {};
  if (::_fstat64(::_fileno(file), &info) != 0 || info.st_size < 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

// The standard library's UTF-8 forms throw for a name with a lone surrogate,
// which NTFS allows; WTF-8 gives every name bytes.
std::string path_bytes(const fs::path& path) { return utf16_to_wtf8(path.generic_wstring()); }

fs::path path_from_bytes(const std::string& bytes) { return fs::path(wtf8_to_utf16(bytes)); }

void append_file_name(std::string& out, const fs::path& path) { out += utf16_to_wtf8(path.filename().native()); }

bool remove_file_entry(const fs::path& path) { return ::DeleteFileW(system_path(path).c_str()) != 0; }


std::optional<fs::path> running_program_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return fs::path(buffer);
}

std::optional<int> own_descriptor_at(const fs::path&) { return std::nullopt; }

int write_to_handle(void* handle, std::span<const std::string_view> pieces) {
  for (std::string_view text : pieces) {
    while (!text.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle, text.data(), chunk, &put, nullptr)) return errno_from_windows(::GetLastError());
      text.remove_prefix(put);
    }
  }
  return 0;
}

int write_to_descriptor(int descriptor, std::span<const std::string_view> pieces) {
  const std::intptr_t handle = ::_get_osfhandle(descriptor);
  if (handle == -1 || handle == -2) return EBADF;
  return write_to_handle(reinterpret_cast<HANDLE>(handle), pieces);
}

#else

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::vector<std::string> program_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void fill_closed_standard_descriptors() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // not closed on exec: a child is handed the stand-in as it would be the stream
    const int stand_in = ::open("/dev/null", O_RDWR);
    if (stand_in == -1) return;
    // open takes the lowest free number, which is this one while those below
    // are open; moved there all the same, should that not hold
    if (stand_in != descriptor) {
      ::dup2(stand_in, descriptor);
      ::close(stand_in);
    }
  }
}

void use_binary_stdio() {}

std::FILE* open_file(const fs::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

fs::path system_path(const fs::path& path) { return path; }

std::optional<fs::path> home_directory() {
  if (std::optional<std::string> home = environment_variable("HOME")) return fs::path(*home);
  // without HOME (daemons, some containers) the password database still knows
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384, '\0');
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino)};
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) return std::nullopt;
  return canonical;
}

std::FILE* open_regular_file(const fs::path& path, LinkUse links) {
  const bool follow = links == LinkUse::Follow;
  // a device is not even opened (opening some has effects of its own); the
  // second look, on the open descriptor, closes the gap between the two
  struct stat info {};
  if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) return nullptr;
  if (!S_ISREG(info.st_mode)) {
    errno = ENOENT;
    return nullptr;
  }
  const int fd = open_brief_descriptor(
      [&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)); });
  if (fd < 0) {
    // a link (ELOOP) or a socket (ENXIO) swapped in since the look above
    if (errno == ELOOP || errno == ENXIO) errno = ENOENT;
    return nullptr;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    brief_descriptor_closed();
    errno = ENOENT;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    brief_descriptor_closed();
    errno = error;
  }
  return file;
}

void close_regular_file(std::FILE* file) {
  std::fclose(file);
  brief_descriptor_closed();
}

std::size_t usable_processor_count() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<std::size_t>(CPU_COUNT(&set));
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<std::size_t> open_file_limit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(limit.rlim_cur);
}

void keep_freed_memory(std::size_t workers) {
#ifdef __GLIBC__
  // each worker's arena otherwise grows and shrinks by a few pages at a time
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  // a thread's arena is its own from its first allocation, so this holds
  // only for threads that have not allocated yet: the pool's
  if (workers == 1) mallopt(M_ARENA_MAX, 1);
#else
  (void)workers;
#endif
}

void release_freed_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

std::optional<std::uintmax_t> open_file_size(std::FILE* file) {
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0) return std::nullopt;
  return static_cast<std::uintmax_t>(info.st_size);
}

std::string path_bytes(const fs::path& path) { return path.native(); }

fs::path path_from_bytes(const std::string& bytes) { return fs::path(bytes); }

void append_file_name(std::string& out, const fs::path& path) {
  const std::string& text = path.native();
  const std::size_t slash = text.rfind('/');
  out.append(text, slash == std::string::npos ? 0 : slash + 1);
}

bool remove_file_entry(const fs::path& path) { return ::unlink(path.c_str()) == 0; }


std::optional<fs::path> running_program_path() {
  std::error_code error;
  const fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::optional<int> own_descriptor_at(const fs::path& path) {
  // as the system spells the entries: decimal, without a leading zero
  const fs::path file_name = path.filename();
  const std::string& name = file_name.native();
  if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0') ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::error_code error;
  const fs::path directory = fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), error);
  if (error) return std::nullopt;
  // the process's own entry in /proc, as that /proc numbers processes
  const fs::path own = fs::canonical("/proc/self", error);
  if (error) return std::nullopt;
  // each thread's list is the process's one
  const bool own_list = directory == own / "fd" ||
                        (directory.filename() == "fd" && directory.parent_path().parent_path() == own / "task");
  if (!own_list) return std::nullopt;
  return std::stoi(name);
}

int write_to_descriptor(int descriptor, std::span<const std::string_view> pieces) {
  // one call for many pieces: a call per piece costs the file system's
  // bookkeeping each time, which for a document of a few hundred pieces is
  // more than the copying
  std::vector<iovec> batch;
  std::size_t next = 0;    // the first piece not yet written whole
  std::size_t offset = 0;  // how much of it is written
  while (next < pieces.size()) {
    batch.clear();
    for (std::size_t i = next; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
      const std::string_view text = pieces[i].substr(i == next ? offset : 0);
      batch.push_back({const_cast<char*>(text.data()), text.size()});
    }
    const ssize_t put = ::writev(descriptor, batch.data(), static_cast<int>(batch.size()));
    if (put < 0) {
      if (errno == EINTR) continue;
      // a descriptor someone else set not to block (a shared pipe, say)
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{descriptor, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    auto left = static_cast<std::size_t>(put);
    while (next < pieces.size() && left >= pieces[next].size() - offset) {
      left -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += left;
  }
  return 0;
}

#endif

}  // namespace tolvar::base
