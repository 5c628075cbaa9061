#include "core/walk/named_files.h"

#include <string>
#include <variant>

#include "base/path_text.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

void walk_named_files(const fs::path& root, bool respect_ignore,
                      const std::function<void(const fs::path& path, std::string_view name)>& visit) {
  WalkSettings settings;
  settings.respect_ignore = respect_ignore;
  settings.follow_links = false;
  walk(root, settings, [&](const WalkItem& item) {
    // An unreadable directory costs its own files only; the rest of the walk goes on.
    const WalkEntry* entry = std::get_if<WalkEntry>(&item);
    if (entry == nullptr || entry->is_symlink || entry->type != fs::file_type::regular) return true;
    const std::optional<std::string> name = path_text(entry->path.filename());
    if (!name || name->empty()) return true;
    visit(entry->path, *name);
    return true;
  });
}

}  // namespace tolvar::core
