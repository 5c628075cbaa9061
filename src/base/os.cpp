#include "base/os.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pwd.h>
#ifdef __linux__
#include <sched.h>
#endif
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvar::core {

namespace fs = std::filesystem;

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

#ifdef _WIN32

bool has_hidden_attribute(const fs::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

std::optional<fs::path> home_directory() {
  // git looks at HOME first, then the profile directory
  if (std::optional<std::string> home = environment_variable("HOME")) return fs::path(*home);
  if (std::optional<std::string> profile = environment_variable("USERPROFILE")) return fs::path(*profile);
  return std::nullopt;
}

std::optional<FileIdentity> file_identity(const fs::path& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory
  HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!got) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uintmax_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::FILE* open_regular_file(const fs::path& path) {
  std::error_code error;
  if (fs::status(path, error).type() != fs::file_type::regular || error) return nullptr;
  return _wfopen(path.c_str(), L"rb");
}

void keep_freed_memory() {}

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

std::string path_bytes(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

fs::path path_from_bytes(const std::string& bytes) { return fs::path(std::u8string(bytes.begin(), bytes.end())); }

void append_file_name(std::string& out, const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  out.append(name.begin(), name.end());
}

bool remove_file_entry(const fs::path& path) { return ::DeleteFileW(path.c_str()) != 0; }

std::optional<fs::path> running_program_path() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return std::nullopt;
  buffer.resize(length);
  return fs::path(buffer);
}

#else

bool has_hidden_attribute(const fs::path&) { return false; }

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

std::FILE* open_regular_file(const fs::path& path) {
  // a device is not even opened (opening some has effects of its own); the
  // second look, on the open descriptor, closes the gap between the two
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return file;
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

void keep_freed_memory() {
#ifdef __GLIBC__
  // each worker's arena otherwise grows and shrinks by a few pages at a time
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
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

#endif

}  // namespace tolvar::core
