#include "cli/watch/notifier.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_parts.h"
#include "base/path_text.h"
#include "support/child_process.h"
#include "support/descriptor_shortage.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::cli {
namespace {

namespace fs = std::filesystem;
using testing::TempProject;

// Collects the notifier's reports for the test thread.
class Reports {
 public:
  NotifierSink sink() {
    return [this](NotifierEvent event) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
      }
      arrived_.notify_one();
    };
  }

  // Takes reports until `path` is reported; false when it is not reported
  // within the time limit.
  bool wait_for(const fs::path& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      while (!events_.empty()) {
        NotifierEvent event = std::move(events_.front());
        events_.pop_front();
        if (const fs::path* reported = std::get_if<fs::path>(&event)) {
          seen_.push_back(*reported);
          if (*reported == path) return true;
        } else {
          problems_.push_back(base::outermost(std::get<base::Error>(event)));
        }
      }
      if (!arrived_.wait_until(lock, deadline, [this] { return !events_.empty(); })) return false;
    }
  }

  // Every path taken by wait_for so far, in the order reported.
  const std::vector<fs::path>& seen() const { return seen_; }
  // Every problem taken by wait_for so far.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<NotifierEvent> events_;
  std::vector<fs::path> seen_;
  std::vector<std::string> problems_;
};

// Passes reports on, except that once armed it keeps the notifier's thread
// waiting in the next report until released: changes made meanwhile pile
// up unread, and are read only once the tree is already as they leave it.
class Hold {
 public:
  explicit Hold(NotifierSink pass_on) : pass_on_(std::move(pass_on)) {}

  NotifierSink sink() {
    return [this](NotifierEvent event) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (armed_) {
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !armed_; });
        holding_ = false;
      }
      lock.unlock();
      pass_on_(std::move(event));
    };
  }

  // Makes the report of `make_a_change` (or of any change before it) wait,
  // and waits for that; false, and nothing held, when no report comes.
  bool hold(const std::function<void()>& make_a_change) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      armed_ = true;
    }
    make_a_change();
    std::unique_lock<std::mutex> lock(mutex_);
    if (changed_.wait_for(lock, std::chrono::seconds(30), [this] { return holding_; })) return true;
    armed_ = false;
    return false;
  }

  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      armed_ = false;
    }
    changed_.notify_all();
  }

 private:
  NotifierSink pass_on_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
  bool holding_ = false;
};

TEST(NotifierTest, ReportsChangesAtEveryDepthAsPathsBelowTheRoot) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  TempProject project({{"a.ts", "a\n"}, {"src/deep/er/b.py", "b\n"}});
  Reports reports;
  base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());

  project.write("src/deep/er/b.py", "changed\n");
  EXPECT_TRUE(reports.wait_for(project.path("src/deep/er/b.py")));
  std::error_code error;
  fs::rename(project.path("a.ts"), project.path("c.ts"), error);
  EXPECT_TRUE(reports.wait_for(project.path("a.ts")));
  EXPECT_TRUE(reports.wait_for(project.path("c.ts")));
  fs::remove(project.path("c.ts"), error);
  EXPECT_TRUE(reports.wait_for(project.path("c.ts")));
}

TEST(NotifierTest, WatchesDirectoriesMadeOrMovedInAfterTheStart) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  TempProject project({{"a.ts", "a\n"}});
  TempProject outside({{"moved/inner/x.py", "x\n"}});
  Reports reports;
  base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());

  // made in one go: the inner levels exist before their parent is watched
  fs::create_directories(project.path("new/deep/er"));
  ASSERT_TRUE(reports.wait_for(project.path("new")));
  project.write("new/deep/er/f.ts", "f\n");
  EXPECT_TRUE(reports.wait_for(project.path("new/deep/er/f.ts")));

  std::error_code error;
  fs::rename(outside.path("moved"), project.path("moved"), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(reports.wait_for(project.path("moved")));
  project.write("moved/inner/x.py", "changed\n");
  EXPECT_TRUE(reports.wait_for(project.path("moved/inner/x.py")));
}

TEST(NotifierTest, ForgetsDirectoriesMovedAwayAndFollowsOnesRenamedWithin) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  TempProject project({{"old/inner/a.ts", "a\n"}, {"gone/inner/b.ts", "b\n"}});
  TempProject outside;
  Reports reports;
  base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());

  std::error_code error;
  fs::rename(project.path("old"), project.path("renamed"), error);
  ASSERT_TRUE(reports.wait_for(project.path("renamed")));
  fs::rename(project.path("gone"), outside.path("gone"), error);
  ASSERT_TRUE(reports.wait_for(project.path("gone")));

  outside.write("gone/inner/b.ts", "changed outside\n");
  project.write("renamed/inner/a.ts", "changed\n");
  ASSERT_TRUE(reports.wait_for(project.path("renamed/inner/a.ts")));
  // reports keep the order of the changes, so a report about the tree
  // moved away would come before this one
  project.write("marker", "");
  ASSERT_TRUE(reports.wait_for(project.path("marker")));
  for (const fs::path& path : reports.seen()) {
    EXPECT_EQ(path.string().find("inner/b.ts"), std::string::npos) << path;
  }
}

#ifndef _WIN32  // fills the inotify queue to its limit
TEST(NotifierTest, SaysSoWhenChangesWereLostAndReportsTheRootAsChanged) {
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  std::size_t queue_limit = 0;
  limit_file >> queue_limit;
  ASSERT_GT(queue_limit, 0u);
  TempProject project;
  fs::create_directories(project.path("many"));

  // the first report holds the notifier's thread, so the changes after it
  // pile up in the system's queue until it overflows
  Reports reports;
  Hold hold(reports.sink());
  base::Result<Notifier> notifier = start_notifier(project.root(), hold.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());
  ASSERT_TRUE(hold.hold([&] { project.write("first", ""); }));
  for (std::size_t i = 0; i <= queue_limit; ++i) {
    const fs::path file = project.path("many/" + std::to_string(i));
    ::close(::creat(file.c_str(), 0644));
  }
  hold.release();

  // the root stands for every change that was lost
  ASSERT_TRUE(reports.wait_for(project.root()));
  EXPECT_EQ(reports.problems(),
            std::vector<std::string>{"the inotify event queue overflowed (fs.inotify.max_queued_events), so changes "
                                     "were lost; scanning again"});
  // still watching afterwards
  project.write("many/after", "");
  EXPECT_TRUE(reports.wait_for(project.path("many/after")));
}
#endif

// Every directory below `root`, links passed over.
std::vector<fs::path> directories_below(const fs::path& root) {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error)) found.push_back(it->path());
  }
  return found;
}

#ifdef __linux__
// A directory as the system knows it, whatever its path: its device's
// major and minor numbers and its inode.
using Identity = std::tuple<unsigned, unsigned, std::uint64_t>;

std::optional<Identity> identity_of(const fs::path& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::nullopt;
  return Identity{major(info.st_dev), minor(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The directories that the process's inotify instances watch, as the
// system lists them: "inotify wd:1 ino:a72099 sdev:fe00000 ...", the
// device in the kernel's own form (major above bit 20).
std::multiset<Identity> watched_identities() {
  std::multiset<Identity> found;
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(fd.path(), error) != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (!line.starts_with("inotify wd:")) continue;
      std::uint64_t inode = 0;
      unsigned long device = 0;
      std::istringstream fields(line.substr(line.find(" ino:") + 5));
      fields >> std::hex >> inode;
      fields.ignore(6);  // " sdev:"
      fields >> std::hex >> device;
      found.emplace(static_cast<unsigned>(device >> 20), static_cast<unsigned>(device & 0xfffff), inode);
    }
  }
  return found;
}

// What differs between the directories watched and `directories`, by
// identity: those not watched by path, and a count of watches of
// directories elsewhere (or of one watched twice).
std::vector<fs::path> watches_unlike(const std::vector<fs::path>& directories) {
  std::map<Identity, fs::path> expected;
  for (const fs::path& dir : directories) {
    if (const std::optional<Identity> id = identity_of(dir)) expected.emplace(*id, dir);
  }
  std::vector<fs::path> unlike;
  std::size_t elsewhere = 0;
  std::set<Identity> met;
  for (const Identity& id : watched_identities()) {
    if (!expected.contains(id) || !met.insert(id).second) ++elsewhere;
  }
  for (const auto& [id, dir] : expected) {
    if (!met.contains(id)) unlike.push_back(dir);
  }
  if (elsewhere > 0) unlike.push_back("(" + std::to_string(elsewhere) + " watches of directories not in the tree)");
  return unlike;
}
#endif

// The directories of `project` whose changes go unseen: once the notifier
// has caught up with what was done before, a file is made in the root and
// in every directory below it, and those whose file is not reported under
// its path before a later mark are listed. On Linux the watches must first
// be those of the directories of the tree, compared by identity, so that a
// watch left on a directory that went elsewhere cannot make up for one
// missing. Watches and their paths settle a moment after the last change
// is read, which a test reading on as they are made cannot time, so it
// looks again for a while.
std::vector<fs::path> unwatched_directories(const TempProject& project, Reports& reports) {
  static int round = 0;
  const std::string tag = std::to_string(++round);
  project.write("caught-up-" + tag, "");
  if (!reports.wait_for(project.path("caught-up-" + tag))) return {"(the notifier fell silent)"};
  std::vector<fs::path> directories = directories_below(project.root());
  directories.push_back(project.root());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<fs::path> unwatched;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
#ifdef __linux__
    unwatched = watches_unlike(directories);
    if (!unwatched.empty()) {
      if (std::chrono::steady_clock::now() < deadline) continue;
      return unwatched;
    }
#endif
    const std::string probe = "probe-" + tag + "-" + std::to_string(attempt);
    for (const fs::path& dir : directories) std::ofstream(dir / probe).put('\n');
    project.write("probed-" + probe, "");
    if (!reports.wait_for(project.path("probed-" + probe))) return {"(the notifier fell silent)"};
    const std::set<fs::path> seen(reports.seen().begin(), reports.seen().end());
    unwatched.clear();
    for (const fs::path& dir : directories) {
      if (!seen.contains(dir / probe)) unwatched.push_back(dir);
    }
    if (unwatched.empty() || std::chrono::steady_clock::now() >= deadline) return unwatched;
  }
}

// Renames whatever is at `from` to `to`, as a program would, without waiting.
void move(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
}

TEST(NotifierTest, EveryDirectoryIsWatchedOnceChangesSettleWhateverOrderTheyCameIn) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  struct Case {
    const char* name;
    std::function<void(const TempProject& project, const TempProject& outside)> act;
  };
  const Case cases[] = {
      {"moved out and straight back",
       [](const TempProject& p, const TempProject& o) {
         move(p.path("src"), o.path("aside"));
         move(o.path("aside"), p.path("src"));
       }},
      {"moved out and back under another name",
       [](const TempProject& p, const TempProject& o) {
         move(p.path("src"), o.path("aside"));
         move(o.path("aside"), p.path("lib"));
       }},
      {"made under a temporary name and renamed into place",
       [](const TempProject& p, const TempProject&) {
         fs::create_directories(p.path("gen.tmp/models"));
         p.write("gen.tmp/models/a.ts", "api.get(\"/g\");\n");
         move(p.path("gen.tmp"), p.path("gen"));
       }},
      {"renamed twice at once",
       [](const TempProject& p, const TempProject&) {
         move(p.path("src"), p.path("s2"));
         move(p.path("s2"), p.path("s3"));
       }},
      {"renamed, and made again under the old name",
       [](const TempProject& p, const TempProject&) {
         move(p.path("src"), p.path("old"));
         fs::create_directories(p.path("src/api/v2"));
       }},
      {"moved in and renamed at once",
       [](const TempProject& p, const TempProject& o) {
         fs::create_directories(o.path("in/deep/er"));
         move(o.path("in"), p.path("in"));
         move(p.path("in"), p.path("src/in"));
       }},
      {"renamed within and then moved out",
       [](const TempProject& p, const TempProject& o) {
         move(p.path("src/api"), p.path("api"));
         move(p.path("api"), o.path("api"));
       }},
      {"a tree removed as another is made",
       [](const TempProject& p, const TempProject&) {
         fs::remove_all(p.path("src"));
         fs::create_directories(p.path("src/api"));
       }},
      {"parent renamed, then its child wrapped in a new folder of its name",
       [](const TempProject& p, const TempProject&) {
         move(p.path("src"), p.path("src2"));
         move(p.path("src2/lib"), p.path("src2/lib.old"));
         fs::create_directories(p.path("src2/lib"));
         move(p.path("src2/lib.old"), p.path("src2/lib/old"));
       }},
      {"parent renamed, child renamed and made again, then the renamed one moved out",
       [](const TempProject& p, const TempProject& o) {
         move(p.path("src"), p.path("src2"));
         move(p.path("src2/lib"), p.path("src2/e"));
         fs::create_directories(p.path("src2/lib"));
         move(p.path("src2/e"), o.path("e"));
       }},
      {"two folders swapping names through a third",
       [](const TempProject& p, const TempProject&) {
         move(p.path("src/api"), p.path("src/swap"));
         move(p.path("src/lib"), p.path("src/api"));
         move(p.path("src/swap"), p.path("src/lib"));
       }},
      {"moved below a sibling",
       [](const TempProject& p, const TempProject&) { move(p.path("src/api"), p.path("src/lib/api")); }},
      {"moved out as a new one is made at its path",
       [](const TempProject& p, const TempProject& o) {
         move(p.path("src/lib"), o.path("lib"));
         fs::create_directories(p.path("src/lib/util"));
       }},
  };
  for (const bool behind : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (behind ? ", read late" : ""));
      TempProject project({{"src/api/a.ts", "api.get(\"/a\");\n"}, {"src/lib/util/b.ts", "b\n"}});
      TempProject outside;
      Reports reports;
      Hold hold(reports.sink());
      base::Result<Notifier> notifier = start_notifier(project.root(), hold.sink());
      ASSERT_TRUE(notifier) << base::outermost(notifier.error());
      if (behind) {
        ASSERT_TRUE(hold.hold([&] { project.write("hold", ""); }));
      }
      c.act(project, outside);
      hold.release();
      EXPECT_EQ(unwatched_directories(project, reports), std::vector<fs::path>{});
    }
  }
}

// Folder operations of every kind, picked at random from `seed`, in rounds
// after each of which no directory may be unwatched; every other round is
// read only once it is done. With `large_folders`, each folder the project
// starts with holds that many more, and operations take the folders of the
// top two levels alone: what they move is large enough for a walk of it to
// be read between, and renamed again meanwhile.
void random_folder_operations(unsigned seed, int large_folders = 0) {
  TempProject project({{"src/api/a.ts", "a\n"}, {"src/lib/b.ts", "b\n"}, {"docs/c.md", "c\n"}});
  for (const char* folder : {"src/api", "src/lib", "docs"}) {
    for (int i = 0; i < large_folders; ++i) fs::create_directories(project.path(folder) / ("f" + std::to_string(i)));
  }
  TempProject outside;
  Reports reports;
  Hold hold(reports.sink());
  base::Result<Notifier> notifier = start_notifier(project.root(), hold.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());
  std::mt19937 random(seed);
  int names = 0;
  const auto fresh = [&names](const std::string& stem) { return stem + std::to_string(++names); };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const bool behind = round % 2 == 1;
    if (behind) {
      ASSERT_TRUE(hold.hold([&] { project.write("hold-" + std::to_string(round), ""); }));
    }
    for (int step = 0; step < 25; ++step) {
      std::vector<fs::path> dirs = directories_below(project.root());
      if (large_folders > 0) {
        std::erase_if(dirs, [&](const fs::path& dir) {
          const fs::path below = dir.lexically_relative(project.root());
          return std::distance(below.begin(), below.end()) > 2;
        });
      }
      std::vector<fs::path> places = dirs;  // where something new may go
      places.push_back(project.root());
      const fs::path place = places[random() % places.size()];
      const fs::path some = dirs.empty() ? fs::path() : dirs[random() % dirs.size()];
      switch (random() % 10) {
        case 0:  // made, some levels at once
          fs::create_directories(place / fresh("made") / "inner");
          break;
        case 1: {  // made under a temporary name and renamed into place
          const std::string name = fresh("gen");
          fs::create_directories(place / (name + ".tmp") / "models");
          std::ofstream(place / (name + ".tmp") / "models" / "a.ts") << "a\n";
          move(place / (name + ".tmp"), place / name);
          break;
        }
        case 2:  // renamed, perhaps below another directory
          if (!some.empty() && !base::lies_under(place, some)) move(some, place / fresh("renamed"));
          break;
        case 3:  // moved out and straight back
          if (!some.empty()) {
            move(some, outside.path("aside"));
            move(outside.path("aside"), some);
          }
          break;
        case 4:  // moved out
          if (!some.empty()) move(some, outside.path(fresh("gone")));
          break;
        case 5: {  // moved in
          const std::string name = fresh("in");
          fs::create_directories(outside.path(name + "/deep"));
          move(outside.path(name), place / name);
          break;
        }
        case 6:  // wrapped in a new folder of its own name
          if (!some.empty()) {
            const fs::path aside = some.parent_path() / fresh("wrap");
            move(some, aside);
            fs::create_directories(some);
            move(aside, some / "old");
          }
          break;
        case 7:  // moved out as a new one is made at its path
          if (!some.empty()) {
            move(some, outside.path(fresh("gone")));
            fs::create_directories(some);
          }
          break;
        case 8: {  // swapped with another through a third name
          const fs::path other = dirs.empty() ? fs::path() : dirs[random() % dirs.size()];
          if (!some.empty() && !base::lies_under(other, some) && !base::lies_under(some, other)) {
            const fs::path aside = some.parent_path() / fresh("swap");
            move(some, aside);
            move(other, some);
            move(aside, other);
          }
          break;
        }
        default:
          if (!some.empty()) fs::remove_all(some);
          break;
      }
    }
    hold.release();
    EXPECT_EQ(unwatched_directories(project, reports), std::vector<fs::path>{});
  }
}

TEST(NotifierTest, RandomFolderOperationsLeaveNoDirectoryUnwatched) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  for (const unsigned seed : {54u, 3u, 4u, 10u, 11u, 14u}) random_folder_operations(seed);
  for (const unsigned seed : {1u, 2u}) random_folder_operations(seed, 300);
}

#ifndef _WIN32  // lowers the limit on descriptors
// Makes the calls that the notifier and a test make once no descriptor is
// left, once with room to spare, as a sanitizer build checks a call of a
// new kind by means of a descriptor: `act` on the tree, a mark that tells
// the listings are done and their descriptors given back, and a failed
// listing's error compared and put into words. What went wrong, if anything.
std::string with_room_first(const TempProject& project, Reports& reports, const std::function<void()>& act) {
  act();
  project.write("caught-up", "");
  if (!reports.wait_for(project.path("caught-up"))) return "caught-up not reported";
  std::error_code missing;
  fs::directory_iterator(project.path("missing"), missing);
  if (missing != std::errc::no_such_file_or_directory || missing.message().empty()) return "no listing error";
  return "";
}

TEST(NotifierTest, SaysSoWhenTheDirectoriesBelowOneCannotBeListed) {
  TempProject project({{"a.ts", "a\n"}});
  const testing::ChildOutcome outcome = testing::run_in_child([&project] {
    Reports reports;
    base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
    if (!notifier) return base::outermost(notifier.error());
    const std::string room = with_room_first(project, reports, [&] {
      fs::create_directories(project.path("first/inner"));
    });
    if (!room.empty()) return room;
    // no descriptor left: a new directory is watched, but cannot be listed
    const std::string made = testing::run_with_no_descriptor_left([&] {
      fs::create_directories(project.path("new/inner"));
      return std::string(reports.wait_for(project.path("new")) ? "" : "new not reported");
    });
    if (!made.empty()) return made;
    std::string said;
    for (const std::string& problem : reports.problems()) said += problem + "\n";
    return said;
  });
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.text,
            "cannot watch the directories below " + base::path_display(project.path("new")) + ": Too many open files\n");
}
#endif

#ifndef _WIN32  // lowers the limit on descriptors
TEST(NotifierTest, ChangesMadeWhileTheTreeIsCheckedAreReportedBeforeTheCheckEnds) {
  constexpr int kDirectories = 2000;
  TempProject project({{"a.ts", "a\n"}});
  TempProject outside;
  for (int i = 0; i < kDirectories; ++i) fs::create_directories(outside.path("new/a/d" + std::to_string(i)));
  fs::create_directories(outside.path("first/inner"));
  const testing::ChildOutcome outcome = testing::run_in_child([&] {
    // keeps the notifier's thread in the check's first report, a directory
    // it watches anew below new/a, until a change is made meanwhile
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;
    Reports reports;
    const NotifierSink pass_on = reports.sink();
    const fs::path below = project.path("new/a");
    base::Result<Notifier> notifier = start_notifier(project.root(), [&](NotifierEvent event) {
      const fs::path* path = std::get_if<fs::path>(&event);
      const bool hold_here = path != nullptr && base::lies_under(*path, below);
      pass_on(std::move(event));
      std::unique_lock<std::mutex> lock(mutex);
      if (hold_here && !holding) {
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
      }
    });
    if (!notifier) return base::outermost(notifier.error());
    const std::string room =
        with_room_first(project, reports, [&] { move(outside.path("first"), project.path("first")); });
    if (!room.empty()) return room;
    // a tree moved in while no descriptor is left is watched at its top
    // alone: what lies below it is left to the check that the move calls for
    const std::string moved = testing::run_with_no_descriptor_left([&] {
      move(outside.path("new"), project.path("new"));
      return std::string(reports.wait_for(project.path("new")) ? "" : "new not reported");
    });
    if (!moved.empty()) return moved;
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding; })) {
        return std::string("the check watched nothing anew");
      }
    }
    project.write("during", "");
    {
      const std::lock_guard<std::mutex> lock(mutex);
      released = true;
    }
    changed.notify_all();
    if (!reports.wait_for(project.path("during"))) return std::string("during not reported");
    const std::size_t during_at = reports.seen().size();
    // the directories reported before the change, and once the check is done, in all
    const auto found = [&](std::size_t end) {
      return std::count_if(reports.seen().begin(), reports.seen().begin() + static_cast<std::ptrdiff_t>(end),
                           [&](const fs::path& path) { return path.parent_path() == below; });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int mark = 0; found(reports.seen().size()) < kDirectories; ++mark) {
      if (std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      project.write("mark-" + std::to_string(mark), "");
      if (!reports.wait_for(project.path("mark-" + std::to_string(mark)))) return std::string("mark not reported");
    }
    return "found before it: " + std::string(found(during_at) < kDirectories / 2 ? "some" : "most") +
           ", in all: " + std::to_string(found(reports.seen().size()));
  });
  ASSERT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.text, "found before it: some, in all: " + std::to_string(kDirectories));
}
#endif

#ifdef __linux__  // changes one thread's user, which the system keeps per thread
// Runs `body` with the calling thread's effective user set to `user`, which
// the threads it starts keep; false when it cannot be set.
bool as_user(uid_t user, const std::function<void()>& body) {
  const uid_t before = ::geteuid();
  // the system call itself: the C library's would change every thread
  if (::syscall(SYS_setresuid, -1, user, -1) != 0) return false;
  body();
  return ::syscall(SYS_setresuid, -1, before, -1) == 0;
}

TEST(NotifierTest, ADirectoryThatBecomesWatchableIsWatchedAndWhatItHoldsReported) {
  // the notifier runs as nobody, whom permissions keep out only when the
  // tests run as root: anyone else's cannot hand a folder over
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to watch as another user";
  constexpr uid_t nobody = 65534;
  TempProject project({{"src/a.js", "a\n"}});
  struct Case {
    const char* name;
    mode_t mode;      // of data/, root's own, which holds db/
    const char* said; // what cannot be watched then
    std::function<bool(const fs::path& data)> allow;
  };
  const Case cases[] = {
      {"handed over, as chown -R does", 0700, "data",
       [](const fs::path& data) {
         return ::chown(data.c_str(), nobody, nobody) == 0 && ::chown((data / "db").c_str(), nobody, nobody) == 0;
       }},
      {"opened to others", 0700, "data", [](const fs::path& data) { return ::chmod(data.c_str(), 0755) == 0; }},
      {"opened to be passed through, the folder below left as it was", 0744, "data/db",
       [](const fs::path& data) { return ::chmod(data.c_str(), 0755) == 0; }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = "data-" + std::to_string(++round);
    const std::string said = c.said == std::string("data") ? data : data + "/db";
    const testing::ChildOutcome outcome = testing::run_in_child([&] {
      fs::create_directories(project.path(data + "/db"));
      ::chmod(project.path(data).c_str(), c.mode);
      Reports reports;
      std::optional<base::Result<Notifier>> notifier;
      if (!as_user(nobody, [&] { notifier.emplace(start_notifier(project.root(), reports.sink())); })) {
        return std::string("cannot change user");
      }
      if (!*notifier) return base::outermost(notifier->error());
      if (!c.allow(project.path(data))) return std::string("cannot allow");
      if (!reports.wait_for(project.path(data + "/db"))) return std::string("db not reported");
      project.write(data + "/db/fresh.js", "export const fresh = 1;\n");
      if (!reports.wait_for(project.path(data + "/db/fresh.js"))) return std::string("fresh.js not reported");
      std::string text;
      for (const std::string& problem : reports.problems()) text += problem + "\n";
      return text;
    });
    ASSERT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.text, "cannot watch " + base::path_display(project.path(said)) + ": Permission denied\n");
  }
}
#endif

TEST(NotifierTest, FailsWithTheSystemsMessageWhenTheRootCannotBeWatched) {
  TempProject project({{"file.txt", ""}});
  struct Case {
    fs::path root;
    std::string message;
  };
  const Case cases[] = {
      {project.path("missing"), "cannot watch " + base::path_display(project.path("missing")) +
                                    ": No such file or directory"},
      {project.path("file.txt"), "cannot watch " + base::path_display(project.path("file.txt")) +
                                     ": Not a directory"},
  };
  for (const Case& c : cases) {
    Reports reports;
    base::Result<Notifier> notifier = start_notifier(c.root, reports.sink());
    ASSERT_FALSE(notifier);
    EXPECT_EQ(notifier.error(), base::make_error(c.message));
  }
}

TEST(NotifierTest, FailsWithTheReasonWhenItsThreadCannotStart) {
  TempProject project({{"a.ts", "a\n"}});
  Reports reports;
  base::Result<Notifier> notifier =
      start_notifier(project.root(), reports.sink(), [](std::function<void()>) -> base::Result<std::thread> {
        return base::fail(base::make_error("Resource temporarily unavailable"));
      });
  ASSERT_FALSE(notifier);
  EXPECT_EQ(base::render_chain(notifier.error()),
            "starting a worker thread\n\nCaused by:\n    Resource temporarily unavailable");
}

}  // namespace
}  // namespace tolvar::cli
