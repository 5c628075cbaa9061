#include "core/scanner/scanner.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/project/docker.h"
#include "core/project/manifest.h"
#include "core/extract/source_file.h"
#include "base/brief_descriptors.h"
#include "base/os.h"
#include "base/path_order.h"
#include "base/path_text.h"
#include "core/extract/resolve.h"
#include "core/scanner/pending_jobs.h"
#include "core/walk/named_files.h"
#include "core/walk/walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

Scanner::Scanner(ScanOptions options, base::Warn warn, std::shared_ptr<base::WorkPool> pool)
    : options_(std::move(options)), warn_(std::move(warn)), pool_(std::move(pool)) {}

base::WorkPool& Scanner::pool() {
  if (!pool_) pool_ = std::make_shared<base::WorkPool>(base::usable_processor_count());
  return *pool_;
}

std::vector<ScanWorker>& Scanner::workers() {
  if (workers_.size() != pool().size()) workers_ = std::vector<ScanWorker>(pool().size());
  return workers_;
}

namespace {

// The override set of the source-file walk: includes as written, then
// excludes negated; none when both lists are empty.
base::Result<std::optional<OverrideSet>, core::ScanError> make_overrides(const ScanOptions& options) {
  if (options.includes.empty() && options.excludes.empty()) return std::optional<OverrideSet>{};
  std::vector<std::string> patterns = options.includes;
  for (const std::string& exclude : options.excludes) patterns.push_back("!" + exclude);
  base::Result<OverrideSet, OverrideError> built = build_overrides(patterns);
  if (!built) {
    const std::size_t index = built.error().index;
    if (index < options.includes.size()) {
      return base::fail(core::other_error("invalid include pattern " + options.includes[index] + ": " +
                              built.error().message));
    }
    if (index < patterns.size()) {
      return base::fail(core::other_error("invalid exclude pattern " + options.excludes[index - options.includes.size()] +
                              ": " + built.error().message));
    }
    return base::fail(core::other_error("override build failed: " + built.error().message));
  }
  return std::optional<OverrideSet>{std::move(*built)};
}

// The size of the file `entry` in bytes, asked of the directory it is listed
// in; 0 when unknown.
std::uintmax_t size_for_order(const WalkEntry& entry, bool follow_links) {
  if (entry.directory == nullptr) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(entry.path, error);
    return error ? 0 : size;
  }
  base::Result<base::EntryStatus, std::error_code> status =
      entry.directory->entry_status(entry.path.filename().native(), entry.path, follow_links);
  return status ? status->size : 0;
}

// One source file handed to the pool, and what became of it.
struct SourceJob {
  fs::path path;
  std::size_t below_root = 0;  // where the path below the root starts in `path`
  base::Language language = base::Language::Typescript;
  std::uintmax_t size = 0;  // bytes, as the walk found it; 0 when unknown
  std::size_t order = 0;    // place in walk order
  std::optional<base::FileRecord> record;
  std::optional<std::string> warning;
  int descriptor_shortage = 0;  // EMFILE or ENFILE when the read may have failed for want of one
};

bool is_stopped(const ScanOptions& options) { return options.stop && options.stop(); }

// Reads the file through the root's handle when the root is a directory, so
// that a directory on the way swapped for a link since the walk is not
// followed out of the project.
void parse_job(SourceJob& job, ScanWorker& worker, const fs::path& root, const base::Directory* root_directory,
               const ScanOptions& options) {
  if (is_stopped(options)) return;
  const std::uint64_t shortages = base::descriptor_shortages();
  const base::LinkUse links = options.follow_links ? base::LinkUse::Follow : base::LinkUse::PassOver;
  base::Result<std::optional<base::FileRecord>, core::ScanError> record =
      root_directory != nullptr
          ? parse_source_file_within(worker.parsers, worker.reader, *root_directory,
                                     fs::path(job.path.native().substr(job.below_root)), job.path, job.language, root,
                                     options.max_file_size, links, options.parse_budget)
          : parse_source_file_within(worker.parsers, worker.reader, job.path, job.language, root,
                                     options.max_file_size, links, options.parse_budget);
  if (!record) {
    job.warning = "tolvar: skip " + base::path_display(job.path) + ": " + core::display(record.error());
  } else {
    job.record = std::move(*record);
  }
  if (base::descriptor_shortages() != shortages) job.descriptor_shortage = base::last_descriptor_shortage();
}

}  // namespace

base::Result<base::ScanResult, core::ScanError> scan_project(Scanner& scanner, const fs::path& root,
                                                             const RecordHook& on_record) {
  const ScanOptions& options = scanner.options();
  ScanTimes& times = scanner.last_times();
  times.started = ScanTimes::Clock::now();
  base::ScanResult result;
  result.root = root;

  // a file or directory passed over for want of a descriptor is no
  // unreadable one: the scan that meets such a shortage, on the walk or in
  // a worker, fails
  const std::uint64_t shortages = base::descriptor_shortages();
  base::Result<std::optional<OverrideSet>, core::ScanError> overrides = make_overrides(options);
  if (!overrides) return base::fail(overrides.error());
  WalkSettings settings;
  settings.respect_ignore = options.respect_ignore;
  settings.follow_links = options.follow_links;
  settings.overrides = std::move(*overrides);

  // one pass finds the source files and, as a plain walk without the
  // overrides and without following links, the manifests and container files
  settings.with_plain = true;

  // one handle on the root for the whole scan: the walk lists it, the
  // workers read the files below it through it. A root that is no
  // directory is left to the walk, which reports it as it is. Short of
  // descriptors, the open waits for those that reads beside it hold, as
  // every open of the scan does.
  std::optional<base::Directory> root_directory;
  if (base::Result<base::Directory, std::error_code> opened =
          base::open_when_descriptors_come_back([&root] { return base::Directory::open(root); })) {
    root_directory = std::move(*opened);
  }
  const base::Directory* const root_handle = root_directory ? &*root_directory : nullptr;

  base::WorkPool& pool = scanner.pool();
  std::vector<ScanWorker>& workers = scanner.workers();
  // a deque: the jobs handed out stay where they are while more are added
  std::deque<SourceJob> jobs;
  base::TaskTally tally;
  PendingJobs<SourceJob> pending(pool.size());
  const auto work = [&pending, &workers, &root, root_handle, &options, &tally, &on_record](std::size_t worker) {
    std::exception_ptr thrown;
    std::vector<SourceJob*> run;
    try {
      while (pending.take(run)) {
        for (SourceJob* job : run) {
          parse_job(*job, workers[worker], root, root_handle, options);
          if (on_record && job->record) on_record(*job->record, worker);
        }
        const bool release = pending.done(run);
        run.clear();  // no longer taken, should the release throw
        if (release && workers.size() > 1) base::release_freed_memory();
      }
    } catch (...) {
      thrown = std::current_exception();
      pending.leave(run);
    }
    tally.finish(thrown);
  };
  std::optional<core::ScanError> failure;
  try {
    const WalkVisitor visit = [&](const WalkItem& item) {
      if (const WalkError* error = std::get_if<WalkError>(&item)) {
        // the manifests and container files are found past unreadable parts
        if (!error->in_main) return true;
        failure = core::walk_error(error->message);
        return false;
      }
      const WalkEntry& entry = std::get<WalkEntry>(item);
      if (entry.in_plain) {
        if (const std::optional<std::string> name = named_file_name(entry)) {
          add_manifest_file(result, entry.directory, entry.path, *name);
          add_container_file(result, entry.directory, entry.path, *name);
        }
      }
      // cheapest tests first: kind, then extension
      if (!entry.in_main || entry.type != fs::file_type::regular) return true;
      if (entry.is_symlink && !options.follow_links) return true;
      const std::optional<base::Language> language = language_from_path(entry.path);
      if (!language) return true;
      if (is_stopped(options)) return false;
      // the size here only orders the work: the worker reads the file and
      // holds it against the limit itself
      const std::uintmax_t size = size_for_order(entry, options.follow_links);
      const std::size_t order = jobs.size();
      SourceJob& job = jobs.emplace_back(
          SourceJob{entry.path, entry.below_root, *language, size, order, std::nullopt, std::nullopt});
      if (pending.add(job)) {
        tally.start();
        pool.submit(work);
      }
      return true;
    };
    if (root_handle != nullptr) {
      walk(root, *root_handle, settings, visit);
    } else {
      walk(root, settings, visit);
    }
    if (pending.close()) {
      tally.start();
      pool.submit(work);
    }
  } catch (...) {
    // the jobs refer to this frame: none may outlive it
    tally.wait();
    throw;
  }
  times.walked = ScanTimes::Clock::now();
  int descriptor_shortage = base::descriptor_shortages() != shortages ? base::last_descriptor_shortage() : 0;
  tally.wait();
  times.parsed = ScanTimes::Clock::now();
  // some files may have been left out: no result is better than a short one
  if (is_stopped(options)) return base::fail(core::other_error("scan stopped"));
  for (auto job = jobs.begin(); descriptor_shortage == 0 && job != jobs.end(); ++job) {
    descriptor_shortage = job->descriptor_shortage;
  }
  if (descriptor_shortage != 0) {
    return base::fail(core::io_error(root, std::generic_category().message(descriptor_shortage)));
  }

  // replayed in walk order, as a scan on one thread would have warned
  result.files.reserve(jobs.size());
  for (SourceJob& job : jobs) {
    if (job.warning) scanner.warn()(*job.warning);
    if (job.record) result.files.push_back(std::move(*job.record));
  }
  jobs.clear();
  if (failure) return base::fail(*failure);

  base::sort_by_path(result.files);
  base::sort_by_path(result.manifests);
  base::sort_by_path(result.strapi_schemas);
  base::sort_by_path(result.docker);
  times.merged = ScanTimes::Clock::now();
  if (is_stopped(options)) return base::fail(core::other_error("scan stopped"));
  resolve_references(result.files, pool.size(), pool.runner());
  times.bound = ScanTimes::Clock::now();
  return result;
}

}  // namespace tolvar::core
