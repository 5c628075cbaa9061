#include "base/directory.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

// A symbolic link or a junction is a link; any other reparse point (a file
// kept in the cloud, a deduplicated one) is what it holds.
fs::file_type listed_type(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT)) {
    return fs::file_type::symlink;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory : fs::file_type::regular;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where the system resolves what `handle` is open on, links and all, in the
// "\\?\" form; empty when it cannot tell (some network file systems).
std::wstring final_path_of(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length);
  }
  return {};
}

// Whether two final paths name the same place: the file system compares
// names without case.
bool same_final_path(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// `base`'s final path joined with `relative`, as a path reached through no
// link resolves.
std::wstring final_path_below(const std::wstring& base, const fs::path& relative) {
  std::wstring joined = base;
  if (!joined.empty() && joined.back() != L'\\') joined += L'\\';
  joined += relative.native();
  for (wchar_t& c : joined) {
    if (c == L'/') c = L'\\';
  }
  return joined;
}

// A handle to `path` itself, never what a link there points to; for
// directories too.
HANDLE open_entry(const fs::path& path, DWORD access, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return ::CreateFileW(system_path(path).c_str(), access, share_all, nullptr, OPEN_EXISTING, flags, nullptr);
}

// Whether what `handle` is open on lies where `expected` says, reached
// through no link: a junction or a symbolic link anywhere on the way would
// resolve it elsewhere. True when either side is unknown, where the system
// cannot tell.
bool reached_without_link(HANDLE handle, const std::wstring& expected) {
  if (expected.empty()) return true;
  const std::wstring actual = final_path_of(handle);
  return actual.empty() || same_final_path(actual, expected);
}

}  // namespace

Directory::Directory(Directory&& other) noexcept
    : path_(std::move(other.path_)), final_path_(std::move(other.final_path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  path_ = std::move(other.path_);
  final_path_ = std::move(other.final_path_);
  return *this;
}

Directory::~Directory() = default;

Result<Directory, std::error_code> Directory::open(const fs::path& path) {
  // the directory the user named, so a link there is followed
  HANDLE handle = open_entry(path, FILE_READ_ATTRIBUTES, true);
  if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  const DWORD code = ::GetLastError();
  Directory directory;
  directory.path_ = path;
  directory.final_path_ = got ? final_path_of(handle) : std::wstring();
  ::CloseHandle(handle);
  if (!got) return fail(error_from_windows(code));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return fail(std::make_error_code(std::errc::not_a_directory));
  }
  return directory;
}

// The directory is listed by its path later, so this check leaves a gap
// where a handle-based listing would leave none; every file read below it
// is checked again on its own open handle (see open_file).
Result<Directory, std::error_code> Directory::open_child(const fs::path::string_type& name, const fs::path& path,
                                                        LinkUse links) const {
  const bool follow = links == LinkUse::Follow;
  HANDLE handle = open_entry(path, FILE_READ_ATTRIBUTES, follow);
  if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  const DWORD code = ::GetLastError();
  const bool link = !follow && (is_link_handle(handle) ||
                                !reached_without_link(handle, final_path_below(final_path_, fs::path(name))));
  ::CloseHandle(handle);
  if (!got) return fail(error_from_windows(code));
  if (link) return fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return fail(std::make_error_code(std::errc::not_a_directory));
  }
  Directory directory;
  directory.path_ = path;
  if (!follow && !final_path_.empty()) directory.final_path_ = final_path_below(final_path_, fs::path(name));
  return directory;
}

OpenFile::OpenFile(OpenFile&& other) noexcept : size_(other.size_), handle_(std::exchange(other.handle_, nullptr)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    size_ = other.size_;
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (handle_ != nullptr) ::CloseHandle(handle_);
}

Result<std::size_t, std::error_code> OpenFile::read(char* buffer, std::size_t count) {
  DWORD got = 0;
  const DWORD want = count > 0x40000000 ? DWORD{0x40000000} : static_cast<DWORD>(count);
  if (!::ReadFile(handle_, buffer, want, &got, nullptr)) return fail(error_from_windows(::GetLastError()));
  return static_cast<std::size_t>(got);
}

namespace {

// What open_file opens and file_size looks at: the handle, or the error.
Result<HANDLE, std::error_code> open_regular_below(const std::wstring& final_path, const fs::path& relative,
                                                   const fs::path& path, DWORD access, LinkUse links) {
  const bool follow = links == LinkUse::Follow;
  HANDLE handle = open_entry(path, access, follow);
  if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info{};
  // a reparse point that is no link (a file kept in the cloud, a
  // deduplicated one) is read through its own driver
  if (!follow && !is_link_handle(handle) && ::GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(handle);
    handle = open_entry(path, access, true);
    if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  }
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const bool link = !follow && (is_link_handle(handle) ||
                                !reached_without_link(handle, final_path_below(final_path, relative)));
  if (!regular || link) {
    ::CloseHandle(handle);
    return fail(std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return handle;
}

std::uintmax_t size_of(HANDLE handle) {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(handle, &size) && size.QuadPart > 0 ? static_cast<std::uintmax_t>(size.QuadPart) : 0;
}

}  // namespace

Result<OpenFile, std::error_code> Directory::open_file(const fs::path& relative, const fs::path& path,
                                                       LinkUse links) const {
  Result<HANDLE, std::error_code> handle = open_regular_below(final_path_, relative, path, GENERIC_READ, links);
  if (!handle) return fail(handle.error());
  OpenFile file;
  file.handle_ = *handle;
  file.size_ = size_of(*handle);
  return file;
}

Result<std::uintmax_t, std::error_code> Directory::file_size(const fs::path& relative, const fs::path& path,
                                                             LinkUse links) const {
  Result<HANDLE, std::error_code> handle = open_regular_below(final_path_, relative, path, FILE_READ_ATTRIBUTES, links);
  if (!handle) return fail(handle.error());
  const std::uintmax_t size = size_of(*handle);
  ::CloseHandle(*handle);
  return size;
}

DirectoryListing Directory::list() const {
  DirectoryListing listing;
  // the long form lists a directory at any length; the classic one stops at
  // 260 characters
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(system_path(path_ / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) listing.error = error_from_windows(code);
    return listing;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    listing.entries.push_back(DirectoryEntry{std::wstring(name), listed_type(data.dwFileAttributes, data.dwReserved0),
                                             (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0});
  } while (::FindNextFileW(find, &data));
  const DWORD code = ::GetLastError();
  if (code != ERROR_NO_MORE_FILES) listing.error = error_from_windows(code);
  ::FindClose(find);
  return listing;
}

Result<EntryStatus, std::error_code> Directory::entry_status(const fs::path::string_type&, const fs::path& path,
                                                             bool follow) const {
  const std::wstring name = system_path(path).native();
  if (!follow) {
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileExW(name.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
    ::FindClose(find);
    return EntryStatus{listed_type(data.dwFileAttributes, data.dwReserved0), std::nullopt,
                       (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow};
  }
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory
  HANDLE handle = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(error_from_windows(::GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = ::GetFileInformationByHandle(handle, &info);
  const DWORD code = ::GetLastError();
  ::CloseHandle(handle);
  if (!got) return fail(error_from_windows(code));
  const fs::file_type type =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? fs::file_type::directory : fs::file_type::regular;
  return EntryStatus{type,
                     FileIdentity{info.dwVolumeSerialNumber,
                                  (static_cast<std::uintmax_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
                     (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

}  // namespace tolvar::base
