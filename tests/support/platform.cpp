#include "support/platform.h"

#include <algorithm>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvar::testing {

#ifdef _WIN32
bool can_make_links() { return false; }
bool permissions_bind() { return false; }
bool has_posix_shell() { return false; }
#else
bool can_make_links() { return true; }
bool permissions_bind() { return ::geteuid() != 0; }
bool has_posix_shell() { return true; }
#endif

#ifdef _WIN32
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
std::string directory_in_the_way_message() { return "Is a directory"; }
std::filesystem::path path_with_non_unicode(const std::string& before, const std::string& after) {
  return std::filesystem::path(before + "\xFF" + after);
}
std::string native_separators(std::string path) { return path; }
std::string slash_separators(std::string path) { return path; }
#endif

}  // namespace tolvar::testing
