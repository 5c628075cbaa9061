/*
 * Gives the name a walked entry is handed to readers under, passing only regular files reached
 * without a link.
 */
#include "core/walk/named_files.h"

#include <string>

#include "base/path_text.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

std::optional<std::string> named_file_name(const WalkEntry& entry) {
  // A link is refused even when its type says regular.
  if (entry.is_symlink || entry.type != fs::file_type::regular) return std::nullopt;
  std::optional<std::string> name = base::path_text(entry.path.filename());
  if (!name || name->empty()) return std::nullopt;
  return name;
}

}  // namespace tolvar::core
