#include "core/scanner/scanner.h"

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "core/project/docker.h"
#include "core/project/manifest.h"
#include "core/extract/source_file.h"
#include "base/os.h"
#include "base/path_order.h"
#include "base/path_text.h"
#include "core/extract/resolve.h"
#include "core/walk/named_files.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

Scanner::Scanner(ScanOptions options, Warn warn, std::shared_ptr<WorkPool> pool)
    : options_(std::move(options)), warn_(std::move(warn)), pool_(std::move(pool)) {}

WorkPool& Scanner::pool() {
  if (!pool_) pool_ = std::make_shared<WorkPool>(usable_processor_count());
  return *pool_;
}

std::vector<ScanWorker>& Scanner::workers() {
  if (workers_.size() != pool().size()) workers_ = std::vector<ScanWorker>(pool().size());
  return workers_;
}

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

// One source file handed to the pool, and what became of it.
struct SourceJob {
  fs::path path;
  Language language = Language::Typescript;
  std::optional<FileRecord> record;
  std::optional<std::string> warning;
};

void parse_job(SourceJob& job, ScanWorker& worker, const fs::path& root, const ScanOptions& options) {
  Result<std::optional<FileRecord>, ScanError> record = parse_source_file_within(
      worker.parsers, worker.reader, job.path, job.language, root, options.max_file_size, options.parse_budget);
  if (!record) {
    job.warning = "tolvar: skip " + path_display(job.path) + ": " + display(record.error());
  } else {
    job.record = std::move(*record);
  }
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

  // one pass finds the source files and, as a plain walk without the
  // overrides and without following links, the manifests and container files
  settings.with_plain = true;

  WorkPool& pool = scanner.pool();
  std::vector<ScanWorker>& workers = scanner.workers();
  // a deque: the jobs handed out stay where they are while more are added
  std::deque<SourceJob> jobs;
  TaskTally tally;
  // a few files to a task: one lock of the pool's queue per file costs more
  // than the files of a batch lose by waiting for each other
  constexpr std::size_t jobs_per_task = 16;
  std::vector<SourceJob*> batch;
  const auto hand_out = [&] {
    if (batch.empty()) return;
    tally.start();
    pool.submit([batch = std::move(batch), &workers, &root, &options, &tally](std::size_t worker) {
      std::exception_ptr thrown;
      try {
        for (SourceJob* job : batch) parse_job(*job, workers[worker], root, options);
      } catch (...) {
        thrown = std::current_exception();
      }
      tally.finish(thrown);
    });
    batch.clear();
  };
  std::optional<ScanError> failure;
  try {
    walk(root, settings, [&](const WalkItem& item) {
      if (const WalkError* error = std::get_if<WalkError>(&item)) {
        // the manifests and container files are found past unreadable parts
        if (!error->in_main) return true;
        failure = walk_error(error->message);
        return false;
      }
      const WalkEntry& entry = std::get<WalkEntry>(item);
      if (entry.in_plain) {
        if (const std::optional<std::string> name = named_file_name(entry)) {
          add_manifest_file(result, entry.path, *name);
          add_container_file(result, entry.path, *name);
        }
      }
      // cheapest tests first: kind, then extension; the size is the worker's
      if (!entry.in_main || entry.type != fs::file_type::regular) return true;
      if (entry.is_symlink && !options.follow_links) return true;
      const std::optional<Language> language = language_from_path(entry.path);
      if (!language) return true;
      batch.push_back(&jobs.emplace_back(SourceJob{entry.path, *language, std::nullopt, std::nullopt}));
      if (batch.size() == jobs_per_task) hand_out();
      return true;
    });
    hand_out();
  } catch (...) {
    // the jobs refer to this frame: none may outlive it
    tally.wait();
    throw;
  }
  tally.wait();

  // replayed in walk order, as a scan on one thread would have warned
  result.files.reserve(jobs.size());
  for (SourceJob& job : jobs) {
    if (job.warning) scanner.warn()(*job.warning);
    if (job.record) result.files.push_back(std::move(*job.record));
  }
  jobs.clear();
  if (failure) return fail(*failure);

  sort_by_path(result.files);
  sort_by_path(result.manifests);
  sort_by_path(result.strapi_schemas);
  sort_by_path(result.docker);
  resolve_references(result.files);
  return result;
}

}  // namespace tolvar::core
