// Placeholder until the ignore-aware walker lands: reports every entry.
#include "core/walk.h"

namespace tolvar::core {

struct OverrideSet::Impl {};
OverrideSet::OverrideSet() = default;
OverrideSet::OverrideSet(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

Result<OverrideSet, OverrideError> build_overrides(const std::filesystem::path&,
                                                   const std::vector<std::string>&) {
  return OverrideSet{};
}

// The visitor first gets root at depth 0. It then gets each entry below root in the order of
// recursive_directory_iterator, at its depth counted from root. A false return from the visitor
// stops the walk.
void walk(const std::filesystem::path& root, const WalkSettings&, const WalkVisitor& visit) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::file_status status = fs::symlink_status(root, error);
  // A root whose status cannot be read produces one WalkError, and nothing else is visited.
  if (error) {
    visit(WalkError{root, root.string() + ": " + error.message()});
    return;
  }
  if (!visit(WalkEntry{root, status.type(), false, 0})) return;
  if (status.type() != fs::file_type::directory) return;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    // symlink_status describes the link itself, not its target, and is_symlink reports it in the
    // third field.
    fs::file_status entry_status = it->symlink_status(error);
    if (!visit(WalkEntry{it->path(), entry_status.type(), fs::is_symlink(entry_status),
                         static_cast<std::size_t>(it.depth() + 1)})) {
      return;
    }
  }
}

}  // namespace tolvar::core
