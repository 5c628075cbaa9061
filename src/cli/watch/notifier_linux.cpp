#include "cli/watch/notifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/path_parts.h"
#include "base/path_text.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// Everything that changes a directory's entries, a file's content or its
// attributes; reads and opens are not changes.
constexpr std::uint32_t change_mask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Below the root a link is not followed: the walk of a scan does not
// follow it either, and a link back up would watch the tree again.
constexpr std::uint32_t below_root_mask = change_mask | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// How often a lost root's path is looked at while waiting for it to come
// back; nothing can be watched there in the meantime.
constexpr int lost_root_poll_ms = 250;

// How long after a change the root is looked at again: well within the
// quiet time, so that the changes of a root that is gone start no rescan.
constexpr int root_check_delay_ms = 100;

// How often the root's path is looked at while nothing changes: a directory
// above the root renamed or removed tells the watches below it nothing, so
// only its path shows that it leads elsewhere (a fresh clone, say). One
// stat a second.
constexpr int root_recheck_ms = 1000;

// How long after the last directory rename read the watches are checked
// against the tree: a program moving many folders (an install, a
// refactoring) is done with the lot before the check walks them once, and
// it lands well within the quiet time, so that a directory found unwatched
// joins the run the renames start.
constexpr std::chrono::milliseconds rename_settle_time(100);

// Renames that never pause put the check off at most this long, so that a
// directory they left unwatched is found a moment later, not once they stop.
constexpr std::chrono::milliseconds longest_check_delay(2000);

// A check waits this many times its own cost after the last one: folders
// renamed a few times a second, high up in a large tree, then cost the
// watch a small share of a processor, not the whole of one.
constexpr int check_spacing = 10;

// How many directories a check walks between two looks for changes:
// changes go on being read and passed on while a large tree is checked.
constexpr int check_slice = 128;

constexpr const char* watch_limit_reached =
    "the system's limit on inotify watches (fs.inotify.max_user_watches) is reached";

std::string system_message(int error_number) { return std::generic_category().message(error_number); }

base::Error watch_limit_error(const fs::path& top, std::size_t unwatched) {
  const bool one = unwatched == 1;
  return base::make_error(std::string(watch_limit_reached) + ": " + std::to_string(unwatched) +
                          (one ? " directory" : " directories") + " from " + base::path_display(top) + " down " +
                          (one ? "is" : "are") + " not watched, so changes in them go unseen");
}

// The identity of the directory at a path (links followed), or none when
// no directory is there; unlike its stamp, the same while its entries change.
struct DirectoryId {
  std::uintmax_t device = 0;
  std::uintmax_t inode = 0;
  bool operator==(const DirectoryId&) const = default;
};

std::optional<DirectoryId> directory_at(const fs::path& path) {
  const std::optional<DirectoryStamp> stamp = directory_stamp(path);
  if (!stamp) return std::nullopt;
  return DirectoryId{stamp->volume, stamp->index};
}

// A directory renamed away from a watched path, not yet seen arriving
// under its new name: its watches, each with its path below the old name.
struct DetachedTree {
  fs::path from;
  std::vector<std::pair<int, fs::path>> watches;
};

// Trees by their tops, none below another: paths compare component by
// component, so a tree's paths follow its top.
using Trees = std::set<fs::path>;

// Whether `path` lies in one of `trees`, whose tops lie below `root`.
bool in_trees(const Trees& trees, const fs::path& path, const fs::path& root) {
  for (fs::path above = path; above.native().size() > root.native().size(); above = above.parent_path()) {
    if (trees.contains(above)) return true;
  }
  return trees.contains(root);
}

// Whether both paths lead to the same directory now, links not followed.
bool same_directory(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && S_ISDIR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// What a walk reports of what it finds.
enum class Found {
  // nothing: the change that calls for the walk was reported itself
  Unreported,
  // every entry: in a directory that is new, they were made before the
  // watch could see them
  Reported,
  // the directories it watches anew: changes in them went unseen
  NewlyWatched,
};

// A walk of a tree, watching each directory it meets; it can be taken a
// directory at a time.
struct Walk {
  std::vector<std::pair<fs::path, std::uint32_t>> pending;  // directories still to watch, with the mask of each
  Found found = Found::Unreported;
  // no directory passed over that may hold others: one that could not be
  // watched or listed, for any reason but being gone
  bool complete = true;
  std::size_t over_limit = 0;  // directories left unwatched at the system's limit
};

// A problem a walk said, by the directory it is about, so that one that
// stays is said once rather than at every check.
using Said = std::pair<std::string, std::string>;

// The watches in some trees being made to match them, a slice at a time.
struct TreeCheck {
  Trees trees;
  Walk walk;
  // watches that the walk met, or that changes read meanwhile moved: those
  // that neither did, once the walk is done, are of directories gone from
  // the trees
  std::unordered_set<int> met;
  std::set<Said> said;
  std::chrono::steady_clock::duration cost{0};  // time spent walking
};

}  // namespace

struct Notifier::State {
  using Clock = std::chrono::steady_clock;

  int inotify_fd = -1;
  int stop_fd = -1;
  fs::path root;
  // what a relative root was relative to when watching began: a root whose
  // directory is removed and made again is found at the same place
  fs::path base;
  std::optional<DirectoryId> root_id;  // none while the root is lost
  bool root_unwatchable_said = false;
  bool root_check_due = false;  // look at the root once changes pause
  // The directories renamed since the last check began, by their old and
  // new paths: where the watches are made to match the tree once the
  // renames settle.
  Trees renamed_trees;
  Clock::time_point first_rename_at;
  Clock::time_point last_rename_at;
  std::optional<TreeCheck> check;        // the one under way
  Clock::time_point checks_resume_at;    // spaced by the cost of the last one
  std::set<Said> said_by_walks;          // problems said by walks of checks, and still there then
  NotifierSink sink;
  std::unordered_map<int, fs::path> watched;  // watch descriptor to directory
  std::map<fs::path, int> watch_of;           // the same, by directory: a tree's watches lie together
  // watches whose path a walk found another directory at: where theirs
  // went, only a check can tell
  std::unordered_set<int> displaced;
  // directories a walk could not watch, or could not list, for want of
  // permission, say: a change of their attributes, or of those of the
  // directory that holds them, may let them be watched
  std::set<fs::path> passed_over;
  std::unordered_map<std::uint32_t, DetachedTree> renamed_away;  // by the rename's cookie
  std::thread thread;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      // the watcher thread sleeps in poll() until this descriptor is readable
      [[maybe_unused]] const ssize_t written = ::write(stop_fd, &one, sizeof one);
      thread.join();
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  void report(NotifierEvent event) const { sink(std::move(event)); }

  // Where a reported path is on disk.
  fs::path on_disk(const fs::path& path) const { return base / path; }

  void remember(int wd, const fs::path& dir) {
    const auto [entry, added] = watch_of.try_emplace(dir, wd);
    if (!added && entry->second != wd) {
      const auto other = watched.find(entry->second);
      if (other != watched.end() && other->second == dir) displaced.insert(entry->second);
      entry->second = wd;
    }
    watched[wd] = dir;
    displaced.erase(wd);
  }

  void forget(int wd) {
    displaced.erase(wd);
    const auto it = watched.find(wd);
    if (it == watched.end()) return;
    const auto by_dir = watch_of.find(it->second);
    if (by_dir != watch_of.end() && by_dir->second == wd) watch_of.erase(by_dir);
    watched.erase(it);
  }

  // Says a walk's problem, unless a walk said it before and it is still so.
  void say_once(const fs::path& about, base::Error problem, std::set<Said>& said) {
    Said key{about.native(), base::outermost(problem)};
    if (!said_by_walks.contains(key)) report(std::move(problem));
    said.insert(std::move(key));
  }

  // Watches the next directory of `walk`, and puts those below it on the
  // walk; says a directory that cannot be watched or listed to `say`.
  template <typename Say>
  void walk_next(Walk& walk, const Say& say) {
    auto [dir, mask] = std::move(walk.pending.back());
    walk.pending.pop_back();
    const int wd = ::inotify_add_watch(inotify_fd, on_disk(dir).c_str(), mask);
    if (wd < 0) {
      const int error_number = errno;
      if (error_number == ENOSPC) {
        ++walk.over_limit;  // the walk goes on to count what goes unseen
      } else if (error_number != ENOENT && error_number != ENOTDIR) {
        // gone or replaced by a file since it was listed: its parent's
        // event says so; anything else leaves a hole the user must know of
        walk.complete = false;
        passed_over.insert(dir);
        say(dir, base::make_error("cannot watch " + base::path_display(dir) + ": " + system_message(error_number)));
      }
      return;
    }
    if (check) check->met.insert(wd);
    const auto entry = watched.find(wd);
    if (entry == watched.end()) {
      remember(wd, dir);
      if (walk.found == Found::NewlyWatched) report(dir);
    } else if (entry->second != dir) {
      // the same directory at two paths at once: a bind mount of an
      // ancestor would otherwise be walked without end. One filed under a
      // path it has left, though, is filed anew
      if (base::lies_under(dir, entry->second) && same_directory(on_disk(dir), on_disk(entry->second))) return;
      forget(wd);
      remember(wd, dir);
    }
    std::error_code error;
    for (fs::directory_iterator it(on_disk(dir), fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
      const fs::path found = dir / it->path().filename();
      if (walk.found == Found::Reported) report(found);
      std::error_code type_error;
      if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
        walk.pending.emplace_back(found, below_root_mask);
      }
    }
    // gone or replaced as above; anything else leaves the directories
    // below unwatched
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      walk.complete = false;
      passed_over.insert(dir);
      say(dir, base::make_error("cannot watch the directories below " + base::path_display(dir) + ": " +
                                error.message()));
    } else {
      passed_over.erase(dir);
    }
  }

  // Watches `top` and every directory below it that is not yet watched
  // under its present path, reporting as `found` says; directories that
  // cannot be watched are said to `say`, or else reported.
  template <typename Say>
  void watch_tree(const fs::path& top, std::uint32_t top_mask, Found found, const Say& say) {
    Walk walk{{{top, top_mask}}, found};
    while (!walk.pending.empty()) walk_next(walk, say);
    if (walk.over_limit > 0) say(top, watch_limit_error(top, walk.over_limit));
  }

  void watch_tree(const fs::path& top, std::uint32_t top_mask, Found found) {
    watch_tree(top, top_mask, found, [this](const fs::path&, base::Error problem) { report(std::move(problem)); });
  }

  std::uint32_t mask_for(const fs::path& top) const {
    return top == root ? change_mask | IN_ONLYDIR : below_root_mask;
  }

  // Walks the whole tree from the root, as at the start, saying each
  // problem once.
  void walk_whole_tree() {
    std::set<Said> said;
    watch_tree(root, mask_for(root), Found::Unreported,
               [&](const fs::path& about, base::Error problem) { say_once(about, std::move(problem), said); });
    said_by_walks = std::move(said);
  }

  // Starts making the watches in `trees` match the tree as it is now. A
  // rename report tells of the tree as it was when the rename was made,
  // while a directory walked since shows it as it is: when the notifier is
  // behind, the two disagree, and a watch can end up filed under a path
  // where another directory now is, or taken for gone while its directory
  // is still in the tree. So once renames have settled, the tree is the
  // record: a walk of every tree renamed, at its old path and its new,
  // files each watch under its present path (the system hands back a
  // directory's own descriptor), and a directory watched anew is reported,
  // as what changed in it went unseen. A directory's path changes only
  // with a rename of it or of a directory above it, so one that a rename
  // left misfiled lies in a renamed tree. The walk goes a slice at a
  // time, with the changes that come meanwhile read in between.
  void begin_check(Trees trees) {
    check.emplace();
    check->walk.found = Found::NewlyWatched;
    for (const fs::path& top : trees) check->walk.pending.emplace_back(top, mask_for(top));
    check->trees = std::move(trees);
  }

  // Walks the next slice of the check under way.
  void continue_check() {
    const Clock::time_point start = Clock::now();
    const auto say = [this](const fs::path& about, base::Error problem) {
      say_once(about, std::move(problem), check->said);
    };
    for (int done = 0; done < check_slice && !check->walk.pending.empty(); ++done) walk_next(check->walk, say);
    check->cost += Clock::now() - start;
  }

  // Ends the check once its walk is done and every change made meanwhile
  // is read: a watch in its trees that neither the walk nor those changes
  // met is of a directory that has left them. A walk that had to pass over
  // a directory keeps the watches it did not meet, as that one may hold
  // them.
  void finish_check() {
    TreeCheck& done = *check;
    if (done.walk.over_limit > 0) {
      const fs::path& top = done.trees.size() == 1 ? *done.trees.begin() : root;
      say_once(top, watch_limit_error(top, done.walk.over_limit), done.said);
    }
    if (done.walk.complete) {
      std::vector<int> gone;
      for (const fs::path& top : done.trees) {
        for (auto it = watch_of.lower_bound(top); it != watch_of.end() && base::lies_under(it->first, top); ++it) {
          if (!done.met.contains(it->second)) gone.push_back(it->second);
        }
      }
      for (const int wd : displaced) {
        const auto entry = watched.find(wd);
        if (entry != watched.end() && !done.met.contains(wd) && in_trees(done.trees, entry->second, root)) {
          gone.push_back(wd);
        }
      }
      for (const int wd : gone) {
        ::inotify_rm_watch(inotify_fd, wd);
        forget(wd);
      }
    }
    std::erase_if(said_by_walks,
                  [&](const Said& said) { return in_trees(done.trees, fs::path(said.first), root); });
    said_by_walks.merge(done.said);
    const Clock::time_point now = Clock::now();
    checks_resume_at = now + check_spacing * done.cost;
    check.reset();
  }

  // Whether the renames since the last check call for one now: they have
  // paused, or have gone on too long to wait for, and the last check's
  // cost has been made up for.
  bool check_due(Clock::time_point now) const {
    if (renamed_trees.empty() || check || now < checks_resume_at) return false;
    if (now >= first_rename_at + longest_check_delay) return true;
    return now >= last_rename_at + rename_settle_time && !more_waiting();
  }

  // When the next check may fall due, for a wait that ends then.
  Clock::time_point next_check_at() const {
    return std::max(checks_resume_at,
                    std::min(last_rename_at + rename_settle_time, first_rename_at + longest_check_delay));
  }

  void note_rename(const fs::path& path) {
    const Clock::time_point now = Clock::now();
    if (renamed_trees.empty()) first_rename_at = now;
    last_rename_at = now;
    if (in_trees(renamed_trees, path, root)) return;
    // the trees below it are walked with it
    for (auto it = renamed_trees.lower_bound(path); it != renamed_trees.end() && base::lies_under(*it, path);) {
      it = renamed_trees.erase(it);
    }
    renamed_trees.insert(path);
  }

  // Takes the watches of `dir` and every directory below it off their
  // paths: `dir` was renamed, and whether to somewhere watched is told by
  // the next report.
  DetachedTree detach_tree(const fs::path& dir) {
    DetachedTree tree{dir, {}};
    // paths compare component by component, so a tree's paths follow its top
    for (auto it = watch_of.lower_bound(dir); it != watch_of.end() && base::lies_under(it->first, dir);) {
      tree.watches.emplace_back(it->second, it->first.lexically_relative(dir));
      if (check) check->met.insert(it->second);
      watched.erase(it->second);
      it = watch_of.erase(it);
    }
    return tree;
  }

  // A renamed tree arrived at `to`: its watches follow it, as the system's do.
  void attach_tree(const DetachedTree& tree, const fs::path& to) {
    for (const auto& [wd, below] : tree.watches) remember(wd, below == "." ? to : to / below);
  }

  // A renamed tree that arrived nowhere watched: it left the root. A
  // directory moved out and straight back in is watched again under its
  // path before this, with the same descriptors: those stay.
  void drop_tree(const DetachedTree& tree) {
    for (const auto& [wd, below] : tree.watches) {
      if (!watched.contains(wd)) ::inotify_rm_watch(inotify_fd, wd);
    }
  }

  void drop_renamed_away() {
    for (const auto& [cookie, tree] : renamed_away) drop_tree(tree);
    renamed_away.clear();
  }

  // The permissions or owner of a directory changed: it, or a directory in
  // it that a walk passed over, may be watched now, and what it holds went
  // unseen.
  void watch_what_is_allowed_now(const fs::path& dir) {
    if (!watch_of.contains(dir) || passed_over.contains(dir)) {
      watch_tree(dir, mask_for(dir), Found::Reported);
      return;
    }
    std::vector<fs::path> inside;
    for (auto it = passed_over.upper_bound(dir); it != passed_over.end() && base::lies_under(*it, dir); ++it) {
      if (it->parent_path() == dir) inside.push_back(*it);
    }
    for (const fs::path& found : inside) {
      watch_tree(found, mask_for(found), Found::Reported);
      report(found);
    }
  }

  // True when more reports wait to be read right now.
  bool more_waiting() const {
    pollfd fd{inotify_fd, POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0;
  }

  // The root was removed, or its path leads elsewhere: nothing of the old
  // tree is watched any more, and its path is looked at until a directory
  // is there again.
  void lose_root() {
    for (const auto& [wd, dir] : watched) ::inotify_rm_watch(inotify_fd, wd);
    drop_renamed_away();
    watched.clear();
    watch_of.clear();
    check.reset();
    renamed_trees.clear();
    displaced.clear();
    passed_over.clear();
    said_by_walks.clear();
    root_id.reset();
    report(RootChange::Lost);
  }

  // Watches the root and the tree below it; false when no directory is
  // there to watch.
  bool watch_root() {
    const std::optional<DirectoryId> id = directory_at(on_disk(root));
    if (!id) return false;
    const int wd = ::inotify_add_watch(inotify_fd, on_disk(root).c_str(), change_mask | IN_ONLYDIR);
    if (wd < 0) {
      const int error_number = errno;
      if (error_number != ENOENT && error_number != ENOTDIR && !root_unwatchable_said) {
        root_unwatchable_said = true;
        const std::string reason = error_number == ENOSPC ? watch_limit_reached : system_message(error_number);
        report(base::make_error("cannot watch " + base::path_display(root) + ": " + reason));
      }
      return false;
    }
    root_unwatchable_said = false;
    root_id = id;
    remember(wd, root);
    walk_whole_tree();
    return true;
  }

  void check_root() {
    if (root_id && directory_at(on_disk(root)) != root_id) lose_root();
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      report(base::make_error(
          "the inotify event queue overflowed (fs.inotify.max_queued_events), so changes were lost; scanning again"));
      // directories made, renamed or moved while events were lost: the tree
      // itself tells where they are
      drop_renamed_away();
      renamed_trees.clear();
      begin_check({root});
      report(root);
      return;
    }
    const auto dir = watched.find(event.wd);
    if (dir == watched.end()) return;  // a watch already given up
    if (event.mask & IN_IGNORED) {
      forget(event.wd);
      return;
    }
    const fs::path path = event.len > 0 ? dir->second / event.name : dir->second;
    if (event.mask & IN_ISDIR) {
      if (event.mask & (IN_MOVED_FROM | IN_MOVED_TO)) note_rename(path);
      if (event.mask & IN_MOVED_FROM) renamed_away.insert_or_assign(event.cookie, detach_tree(path));
      // watched before it is reported: whoever acts on the report may
      // write into it at once
      if (event.mask & IN_MOVED_TO) {
        const auto from = renamed_away.find(event.cookie);
        if (from != renamed_away.end()) {
          // renamed within the root: the same watches, under the new name.
          // A tree renamed before its directories were all watched (made
          // under a temporary name and renamed into place at once, say)
          // lacks some, whose paths had gone when they were to be watched,
          // so it is walked again; the rename is reported, so what was made
          // in it unseen needs no report of its own. The walk shows the tree
          // as it is now, which reports still waiting may not yet tell: the
          // check once renames settle puts right what they disagree on
          attach_tree(from->second, path);
          watch_tree(path, below_root_mask, Found::Unreported);
          renamed_away.erase(from);
        } else {
          watch_tree(path, below_root_mask, Found::Reported);
        }
      }
      if (event.mask & IN_CREATE) watch_tree(path, below_root_mask, Found::Reported);
      if (event.mask & IN_ATTRIB) watch_what_is_allowed_now(path);
    }
    report(path);
  }

  void run() {
    // large enough for many events at once, aligned as the events are
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      if (!root_id && watch_root()) {
        report(RootChange::Back);
        report(root);
      }
      const Clock::time_point now = Clock::now();
      if (check_due(now)) {
        check_root();
        if (root_id) begin_check(std::exchange(renamed_trees, {}));
      }
      if (check) {
        continue_check();
        if (check->walk.pending.empty() && !more_waiting()) finish_check();
      }
      // a check under way only looks for changes before its next slice
      const bool checking = check.has_value();
      int timeout = !root_id ? lost_root_poll_ms : root_check_due ? root_check_delay_ms : root_recheck_ms;
      if (checking) {
        timeout = 0;
      } else if (!renamed_trees.empty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_check_at() - now);
        timeout = std::clamp(static_cast<int>(wait.count()), 0, timeout);
      }
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        report(base::make_error("waiting for changes failed: " + system_message(errno)));
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) {
        if (ready == 0 && !checking) {
          root_check_due = false;
          check_root();
        }
        continue;
      }
      // one read per wake-up: with more to read, poll() returns at once,
      // and a stop request is seen even while changes keep coming
      const ssize_t length = ::read(inotify_fd, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        report(base::make_error("reading changes failed: " + system_message(errno)));
        return;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        handle(*event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      // the two halves of a rename are queued one right after the other; a
      // half still alone once nothing more waits left the root
      if (!renamed_away.empty() && !more_waiting()) drop_renamed_away();
      // a removed root says so; a root whose directory (or a directory
      // above it) was renamed only shows at its path. A root that is some
      // process's working directory (ours too, for ".") sends nothing when
      // removed, so it is looked at again once the changes pause
      check_root();
      root_check_due = root_id.has_value();
    }
  }
};

Notifier::Notifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
Notifier::Notifier(Notifier&&) noexcept = default;
Notifier& Notifier::operator=(Notifier&&) noexcept = default;
Notifier::~Notifier() = default;

std::optional<DirectoryStamp> directory_stamp(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DirectoryStamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

base::Result<Notifier> start_notifier(const fs::path& root, NotifierSink sink, const base::ThreadStarter& start) {
  auto state = std::make_unique<Notifier::State>();
  state->root = root;
  state->sink = std::move(sink);
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) {
    const int error_number = errno;
    std::string message = "cannot start watching for changes: " + system_message(error_number);
    if (error_number == EMFILE) {
      message += " (the system's limit fs.inotify.max_user_instances, or that on open files, is reached)";
    }
    return base::fail(base::make_error(message));
  }
  state->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stop_fd < 0) {
    return base::fail(base::make_error("cannot start watching for changes: " + system_message(errno)));
  }
  if (root.is_relative()) {
    std::error_code error;
    state->base = fs::current_path(error);
  }
  // the root itself may be a link to the project: that one is followed
  const std::optional<DirectoryId> root_id = directory_at(state->on_disk(root));
  const int root_watch = ::inotify_add_watch(state->inotify_fd, state->on_disk(root).c_str(), change_mask | IN_ONLYDIR);
  if (root_watch < 0) {
    const int error_number = errno;
    const std::string reason = error_number == ENOSPC ? watch_limit_reached : system_message(error_number);
    return base::fail(base::make_error("cannot watch " + base::path_display(root) + ": " + reason));
  }
  state->root_id = root_id;
  state->remember(root_watch, root);
  // the root is watched already, so this only walks the tree below it
  state->walk_whole_tree();
  Notifier::State* running = state.get();
  base::Result<std::thread> thread = base::start_worker_thread(start, [running] { running->run(); });
  if (!thread) return base::fail(thread.error());
  state->thread = std::move(*thread);
  return Notifier(std::move(state));
}

}  // namespace tolvar::cli
