/*
 * Turns a path into UTF-8 text, or none when it is not valid Unicode: on Windows any unpaired
 * UTF-16 surrogate refuses it, elsewhere the native bytes must already be valid UTF-8.
 */
#include "dict/path_text.h"

#include "core/utf8.h"

namespace tolvar::dict {

std::optional<std::string> path_text(const std::filesystem::path& path) {
#ifdef _WIN32
  // UTF-16 converts unless a surrogate stands unpaired
  const std::wstring& units = path.native();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const wchar_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    // A high surrogate followed by a low one is a pair; skipping the low unit keeps it from being
    // seen as unpaired.
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      return std::nullopt;
    }
  }
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  if (!core::is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
#endif
}

}  // namespace tolvar::dict
