/*
 * Answers the file-context tool by scanning the project afresh, resolving the requested path
 * against the scan root, and finding the record that is the same file on disk. Both sides are
 * canonicalised before a component-wise comparison, so spellings with `.` or `..` still meet. The
 * matching record is moved into a result of its own and rendered as a context index.
 */
#include "cli/mcp/file_context.h"

#include <algorithm>
#include <utility>

#include "base/os.h"
#include "format/context_index.h"

namespace tolvar::cli::mcp {

namespace fs = std::filesystem;

fs::path canonical_or_raw(const fs::path& path) {
  // a path that cannot be resolved is still compared, as written
  return base::canonical_path(path).value_or(path);
}

bool same_components(const fs::path& a, const fs::path& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const fs::path& x, const fs::path& y) { return x.native() == y.native(); });
}

ToolResult tolvar_get_file_context(const TolvarServer& server, const FileArgs& args) {
  base::Result<base::ScanResult, RpcError> scan = scan_tagged(server, args.root);
  if (!scan) return base::fail(scan.error());

  const fs::path file = path_from_argument(args.file);
  // A relative argument is joined to the scan's root, not to the server's working directory.
  const fs::path target = canonical_or_raw(file.is_absolute() ? file : scan->root / file);
  // Every record is canonicalised as it is compared, and the first record that matches is used.
  const auto match = std::find_if(scan->files.begin(), scan->files.end(), [&](const base::FileRecord& record) {
    return same_components(canonical_or_raw(record.path), target);
  });
  if (match == scan->files.end()) {
    return base::fail(RpcError{invalid_params_code, "file `" + args.file + "` not found in scan"});
  }

  base::ScanResult one_file;
  one_file.root = scan->root;
  one_file.files.push_back(std::move(*match));
  return format::render_context_index(one_file);
}

}  // namespace tolvar::cli::mcp
