#include "core/scanner/scanner.h"

#include <string>
#include <system_error>
#include <utility>

#include "core/project/docker.h"
#include "core/project/manifest.h"
#include "core/extract/source_file.h"
#include "base/path_order.h"
#include "base/path_text.h"
#include "core/extract/resolve.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

Scanner::Scanner(ScanOptions options, Warn warn) : options_(std::move(options)), warn_(std::move(warn)) {}

namespace {

// The override set of the source-file walk: includes as written, then
// excludes negated; none when both lists are empty.
Result<std::optional<OverrideSet>, ScanError> make_overrides(const fs::path& root, const ScanOptions& options) {
  if (options.includes.empty() && options.excludes.empty()) return std::optional<OverrideSet>{};
  std::vector<std::string> patterns = options.includes;
  for (const std::string& exclude : options.excludes) patterns.push_back("!" + exclude);
  Result<OverrideSet, OverrideError> built = build_overrides(root, patterns);
  if (!built) {
    const std::size_t index = built.error().index;
    if (index < options.includes.size()) {
      return fail(other_error("invalid include pattern " + options.includes[index] + ": " +
                              built.error().message));
    }
    if (index < patterns.size()) {
      return fail(other_error("invalid exclude pattern " + options.excludes[index - options.includes.size()] +
                              ": " + built.error().message));
    }
    return fail(other_error("override build failed: " + built.error().message));
  }
  return std::optional<OverrideSet>{std::move(*built)};
}

}  // namespace

Result<ScanResult, ScanError> scan_project(Scanner& scanner, const fs::path& root) {
  const ScanOptions& options = scanner.options();
  ScanResult result;
  result.root = root;

  Result<std::optional<OverrideSet>, ScanError> overrides = make_overrides(root, options);
  if (!overrides) return fail(overrides.error());
  WalkSettings settings;
  settings.respect_ignore = options.respect_ignore;
  settings.follow_links = options.follow_links;
  settings.overrides = std::move(*overrides);

  std::optional<ScanError> failure;
  walk(root, settings, [&](const WalkItem& item) {
    if (const WalkError* error = std::get_if<WalkError>(&item)) {
      failure = walk_error(error->message);
      return false;
    }
    const WalkEntry& entry = std::get<WalkEntry>(item);
    // cheapest tests first: kind, then extension, then size
    if (entry.type != fs::file_type::regular) return true;
    if (entry.is_symlink && !options.follow_links) return true;
    const std::optional<Language> language = language_from_path(entry.path);
    if (!language) return true;
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(entry.path, size_error);
    if (!size_error && size > options.max_file_size) return true;
    Result<FileRecord, ScanError> record =
        parse_source_file(scanner.parsers(), entry.path, *language, root, options.parse_budget);
    if (record) {
      result.files.push_back(std::move(*record));
    } else {
      scanner.warn()("tolvar: skip " + path_display(entry.path) + ": " + display(record.error()));
    }
    return true;
  });
  if (failure) return fail(*failure);

  sort_by_path(result.files);
  detect_manifests(result, options.respect_ignore);
  sort_by_path(result.manifests);
  sort_by_path(result.strapi_schemas);
  detect_docker(result, options.respect_ignore);
  sort_by_path(result.docker);
  resolve_references(result.files);
  return result;
}

}  // namespace tolvar::core
