// The source files a scan has found and not yet parsed, and the order in
// which the pool's workers take them. The scan ends when its longest parse
// does, so the largest files are handed out first. A syntax tree takes tens
// of times its source, so the large files are not all parsed at once: a file
// is taken while the source bytes being parsed stay within a budget, and a
// small one always is. Small files go out in runs, many to one taking of the
// lock: a project of a hundred thousand small files would otherwise have
// every worker take the shared lock for each. Workers end when less than a
// run is left before the walk ends, and when nothing is after; the walk
// starts one for each run waiting beyond those the idle workers will take,
// while fewer run than the pool has threads, and one for what is left when
// it ends.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace tolvar::core {

// `Job` has `size` (bytes of source, 0 when unknown) and `order` (its place
// in walk order); a job stays where it is until the scan ends.
template <typename Job>
class PendingJobs {
 public:
  // Bytes of source being parsed at once: the trees of the largest files
  // found in projects take tens of times their size.
  static constexpr std::uintmax_t budget = 2 << 20;
  // Bytes; a run this small is taken whatever is being parsed, so that no
  // worker waits while a large file is.
  static constexpr std::uintmax_t small_file = 64 << 10;
  // A run holds at most this many files and, past its first, this many
  // bytes: a worker with a long run must not be the last to end.
  static constexpr std::size_t run_files = 32;
  static constexpr std::uintmax_t run_bytes = small_file;
  // Bytes of source whose freed syntax trees are handed back to the system.
  // A worker's allocator keeps what its last tree took for the next one, on
  // top of what every other worker keeps; as the files go out largest first,
  // the worker's next tree, of the largest file left that fits the budget,
  // is as large or smaller, and only the difference goes unused. Handing memory back costs a pass over every worker's allocator
  // and a page fault for each page touched again, so it is done once the
  // trees of files of at least `small_file` have left this many bytes
  // unused since the last time, and when the last file is parsed: never
  // between files of one size, whose trees take each other's place.
  static constexpr std::uintmax_t release_after = 256 << 10;

  explicit PendingJobs(std::size_t max_workers) : max_workers_(max_workers) {}

  // Adds `job`; true when the caller is to start one more worker.
  bool add(Job& job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.insert(&job);
      bytes_ += job.size;
      // each worker not parsing will take a run of what waits: one more is
      // started only for a run beyond theirs
      if (workers_ < max_workers_ && holds_runs(workers_ - parsing_ + 1)) {
        ++workers_;
        return true;
      }
      // a worker waiting for room may be able to take this one
      if (waiting_ == 0) return false;
    }
    room_.notify_one();
    return false;
  }

  // No job is added after this; true when the caller is to start one more
  // worker for the jobs left.
  bool close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    if (jobs_.empty() || workers_ == max_workers_) return false;
    ++workers_;
    return true;
  }

  // Replaces `run` by the next jobs to parse: the largest left that fits the
  // budget, and smaller ones after it while the run stays small; waits while
  // none fits but some are being parsed. False when none is left (or, before
  // close, too few for a run), and the worker asking ends.
  bool take(std::vector<Job*>& run) {
    run.clear();
    run.reserve(run_files);
    std::unique_lock lock(mutex_);
    while (true) {
      if (jobs_.empty() || (!closed_ && !holds_runs(1))) {
        --workers_;
        return false;
      }
      auto next = fitting();
      if (next != jobs_.end()) {
        std::uintmax_t taken = 0;
        do {
          taken += (*next)->size;
          if ((*next)->size >= small_file) large_in_flight_.insert((*next)->size);
          run.push_back(*next);
          next = jobs_.erase(next);
        } while (next != jobs_.end() && run.size() < run_files && taken + (*next)->size <= run_bytes);
        in_flight_ += taken;
        bytes_ -= taken;
        ++parsing_;
        return true;
      }
      ++waiting_;
      room_.wait(lock);
      --waiting_;
    }
  }

  // `run`, taken before, is parsed and its trees freed; true when the
  // caller is to hand the memory freed back to the system.
  bool done(const std::vector<Job*>& run) {
    bool release = false;
    bool wake = false;
    {
      const std::lock_guard lock(mutex_);
      --parsing_;
      std::uintmax_t largest_done = 0;
      for (const Job* job : run) {
        in_flight_ -= job->size;
        forget_large(*job);
        largest_done = std::max(largest_done, job->size);
      }
      // the file this worker's memory serves next: the largest left that fits
      const auto fits = fitting();
      const std::uintmax_t next = fits == jobs_.end() ? 0 : (*fits)->size;
      for (const Job* job : run) {
        // with one worker there is one allocator, and nothing kept twice
        if (max_workers_ > 1 && job->size >= small_file && job->size > next) unused_ += job->size - next;
      }
      const bool last = closed_ && jobs_.empty() && in_flight_ == 0;
      // once nothing waits, the memory left goes back at the end anyway;
      // before that only while a larger parse still grows the process, not
      // for each of the last parses ending side by side
      const bool longer_parse_left = !large_in_flight_.empty() && *large_in_flight_.rbegin() > largest_done;
      if ((unused_ >= release_after && (!jobs_.empty() || longer_parse_left)) || (last && unused_ > 0)) {
        unused_ = 0;
        release = true;
      }
      wake = waiting_ > 0;
    }
    if (wake) room_.notify_all();
    return release;
  }

  // For a worker that ends early, by an exception, with the run it had
  // taken; what was left of it is not parsed.
  void leave(const std::vector<Job*>& run) {
    {
      const std::lock_guard lock(mutex_);
      --workers_;
      if (!run.empty()) --parsing_;
      for (const Job* job : run) {
        in_flight_ -= job->size;
        forget_large(*job);
      }
    }
    room_.notify_all();
  }

 private:
  // The largest job waiting that fits the budget beside those being
  // parsed, or the largest of all when none is being parsed; end() when
  // none fits.
  auto fitting() {
    if (in_flight_ == 0) return jobs_.begin();
    const std::uintmax_t room =
        std::max(in_flight_ < budget ? budget - in_flight_ : std::uintmax_t{0}, small_file);
    return jobs_.lower_bound(room);
  }

  void forget_large(const Job& job) {
    if (job.size < small_file) return;
    large_in_flight_.erase(large_in_flight_.find(job.size));
  }

  // whether the jobs waiting make `runs` runs, each worth a worker
  bool holds_runs(std::size_t runs) const {
    return jobs_.size() >= runs * run_files || bytes_ >= runs * run_bytes;
  }

  // larger first; of two files the same size, the one found first
  struct LargerFirst {
    using is_transparent = void;
    bool operator()(const Job* a, const Job* b) const {
      return a->size != b->size ? a->size > b->size : a->order < b->order;
    }
    // against a size: the files larger than it come before it
    bool operator()(const Job* a, std::uintmax_t size) const { return a->size > size; }
    bool operator()(std::uintmax_t size, const Job* b) const { return size > b->size; }
  };

  std::mutex mutex_;
  std::condition_variable room_;
  std::set<Job*, LargerFirst> jobs_;
  std::uintmax_t bytes_ = 0;      // of the jobs waiting
  std::uintmax_t in_flight_ = 0;  // bytes of the jobs taken and not yet done
  std::uintmax_t unused_ = 0;     // bytes of source, see release_after
  std::multiset<std::uintmax_t> large_in_flight_;  // sizes of the taken jobs of small_file bytes or more
  std::size_t workers_ = 0;
  std::size_t parsing_ = 0;  // workers holding a run
  std::size_t waiting_ = 0;
  bool closed_ = false;
  const std::size_t max_workers_;
};

}  // namespace tolvar::core
