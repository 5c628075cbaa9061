/*
 * Converts paths to UTF-8 text on both platforms: path_display always yields text and replaces
 * what is not Unicode, while path_text yields nothing rather than alter a single unit.
 */
#include "base/path_text.h"

#include <utility>

#include "base/utf8.h"

namespace tolvar::base {

std::string path_display(const std::filesystem::path& path) {
#ifdef _WIN32
  return utf16_to_utf8(path.native()).text;
#else
  return to_valid_utf8(path.native());
#endif
}

std::optional<std::string> path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // UTF-16 converts exactly unless a surrogate stands unpaired
  Utf8Conversion converted = utf16_to_utf8(path.native());
  if (!converted.exact) return std::nullopt;
  return std::move(converted.text);
#else
  if (!is_valid_utf8(path.native())) return std::nullopt;
  // On POSIX the native bytes are returned unchanged once they are checked.
  return path.native();
#endif
}

}  // namespace tolvar::base
