/*
 * Answers what the host system lets a test do, with one set of definitions compiled under _WIN32
 * and another elsewhere, so tests call a function instead of checking the platform; only
 * other_letter_case is shared, and no function keeps state.
 */
#include "support/platform.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tolvar::testing {

#ifdef _WIN32
bool can_make_links() { return false; }
bool permissions_bind() { return false; }
bool has_posix_shell() { return false; }
#else
bool can_make_links() { return true; }
// The superuser reads files whatever their permission bits, so removing them only stops a process
// whose effective user id is not 0.
bool permissions_bind() { return ::geteuid() != 0; }
bool has_posix_shell() { return true; }
#endif

#ifdef _WIN32
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports wine_get_version and Windows' does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
bool set_hidden_attribute(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!::SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN)) return false;
  // The attributes are read back because the set call can succeed where the file system keeps no
  // hidden flag.
  const DWORD now = ::GetFileAttributesW(path.c_str());
  return now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_HIDDEN) != 0;
}
std::string directory_in_the_way_message() { return "Permission denied"; }
std::filesystem::path path_with_non_unicode(const std::string& before, const std::string& after) {
  std::wstring text(before.begin(), before.end());
  text += L'\xD800';
  text.append(after.begin(), after.end());
  return std::filesystem::path(text);
}
std::string native_separators(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}
std::string slash_separators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
#else
bool under_wine() { return false; }
bool set_hidden_attribute(const std::filesystem::path&) { return false; }
std::string directory_in_the_way_message() { return "Is a directory"; }
std::filesystem::path path_with_non_unicode(const std::string& before, const std::string& after) {
  return std::filesystem::path(before + "\xFF" + after);
}
std::string native_separators(std::string path) { return path; }
std::string slash_separators(std::string path) { return path; }
#endif

std::string other_letter_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      // Only bytes in 'a'-'z' and 'A'-'Z' change, so bytes of UTF-8 sequences stay as they are.
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

}  // namespace tolvar::testing
