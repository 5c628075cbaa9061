#include "core/walk/named_files.h"

#include <string>
#include <variant>

#include "base/utf8.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

std::optional<std::string> named_file_name(const WalkEntry& entry) {
  if (entry.is_symlink || entry.type != fs::file_type::regular) return std::nullopt;
  std::string name = entry.path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

void walk_named_files(const fs::path& root, bool respect_ignore,
                      const std::function<void(const fs::path& path, std::string_view name)>& visit) {
  WalkSettings settings;
  settings.respect_ignore = respect_ignore;
  settings.follow_links = false;
  walk(root, settings, [&](const WalkItem& item) {
    // An unreadable directory costs its own files only; the rest of the walk goes on.
    const WalkEntry* entry = std::get_if<WalkEntry>(&item);
    if (entry == nullptr) return true;
    if (const std::optional<std::string> name = named_file_name(*entry)) visit(entry->path, *name);
    return true;
  });
}

}  // namespace tolvar::core
