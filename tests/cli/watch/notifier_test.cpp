#include "cli/watch/notifier.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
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
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool released = false;
  Reports reports;
  NotifierSink pass_on = reports.sink();
  base::Result<Notifier> notifier = start_notifier(project.root(), [&](NotifierEvent event) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!released) {
      holding = true;
      changed.notify_all();
      changed.wait(lock, [&] { return released; });
    }
    lock.unlock();
    pass_on(std::move(event));
  });
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());
  project.write("first", "");
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding; }));
  }
  for (std::size_t i = 0; i <= queue_limit; ++i) {
    const fs::path file = project.path("many/" + std::to_string(i));
    ::close(::creat(file.c_str(), 0644));
  }
  {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
  }
  changed.notify_all();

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
// How many directories the process's inotify instance watches, as the
// system counts them.
std::size_t inotify_watch_count() {
  std::size_t count = 0;
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", error)) {
    if (fs::read_symlink(fd.path(), error) != "anon_inode:inotify") continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) count += line.starts_with("inotify wd:") ? 1 : 0;
  }
  return count;
}
#endif

// The directories of `project` whose changes go unseen: once the notifier
// has caught up with what was done before, a file is made in the root and
// in every directory below it, and those whose file is not reported before
// a later mark are listed.
std::vector<fs::path> unwatched_directories(const TempProject& project, Reports& reports) {
  static int round = 0;
  const std::string tag = std::to_string(++round);
  project.write("caught-up-" + tag, "");
  if (!reports.wait_for(project.path("caught-up-" + tag))) return {"(the notifier fell silent)"};
  std::vector<fs::path> directories = directories_below(project.root());
  directories.push_back(project.root());
  for (const fs::path& dir : directories) std::ofstream(dir / ("probe-" + tag)).put('\n');
  project.write("probed-" + tag, "");
  if (!reports.wait_for(project.path("probed-" + tag))) return {"(the notifier fell silent)"};
  const std::set<fs::path> seen(reports.seen().begin(), reports.seen().end());
  std::vector<fs::path> unwatched;
  for (const fs::path& dir : directories) {
    if (!seen.contains(dir / ("probe-" + tag))) unwatched.push_back(dir);
  }
#ifdef __linux__
  // nor does it keep watching a directory that has left the tree: that
  // watch goes once no more changes wait to be read, which a test reading
  // on as they are made cannot time, so it looks for a while
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (inotify_watch_count() != directories.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (unwatched.empty() && inotify_watch_count() != directories.size()) {
    unwatched.push_back("(" + std::to_string(inotify_watch_count()) + " watches for " +
                        std::to_string(directories.size()) + " directories)");
  }
#endif
  return unwatched;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject project({{"src/api/a.ts", "api.get(\"/a\");\n"}, {"src/lib/util/b.ts", "b\n"}});
    TempProject outside;
    Reports reports;
    base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
    ASSERT_TRUE(notifier) << base::outermost(notifier.error());
    c.act(project, outside);
    EXPECT_EQ(unwatched_directories(project, reports), std::vector<fs::path>{});
  }
}

TEST(NotifierTest, RandomFolderOperationsLeaveNoDirectoryUnwatched) {
  if (testing::under_wine()) {
    GTEST_SKIP() << "Wine reports no change inside a folder that existed before the watch began";
  }
  TempProject project({{"src/api/a.ts", "a\n"}, {"src/lib/b.ts", "b\n"}, {"docs/c.md", "c\n"}});
  TempProject outside;
  Reports reports;
  base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
  ASSERT_TRUE(notifier) << base::outermost(notifier.error());
  std::mt19937 random(54);
  int names = 0;
  const auto fresh = [&names](const std::string& stem) { return stem + std::to_string(++names); };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    for (int step = 0; step < 25; ++step) {
      std::vector<fs::path> dirs = directories_below(project.root());
      std::vector<fs::path> places = dirs;  // where something new may go
      places.push_back(project.root());
      const fs::path place = places[random() % places.size()];
      const fs::path some = dirs.empty() ? fs::path() : dirs[random() % dirs.size()];
      switch (random() % 7) {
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
        default:
          if (!some.empty()) fs::remove_all(some);
          break;
      }
    }
    EXPECT_EQ(unwatched_directories(project, reports), std::vector<fs::path>{});
  }
}

#ifndef _WIN32  // lowers the limit on descriptors
TEST(NotifierTest, SaysSoWhenTheDirectoriesBelowOneCannotBeListed) {
  TempProject project({{"a.ts", "a\n"}});
  const testing::ChildOutcome outcome = testing::run_in_child([&project] {
    Reports reports;
    base::Result<Notifier> notifier = start_notifier(project.root(), reports.sink());
    if (!notifier) return base::outermost(notifier.error());
    // once with room to spare, as a sanitizer build checks a call of a new
    // kind by means of a descriptor; the mark then tells that the listings
    // are done and their descriptors given back
    fs::create_directories(project.path("first/inner"));
    project.write("caught-up", "");
    if (!reports.wait_for(project.path("caught-up"))) return std::string("caught-up not reported");
    // and a failed listing's error compared and put into words once, which
    // such a build checks the same way
    std::error_code missing;
    fs::directory_iterator(project.path("missing"), missing);
    if (missing != std::errc::no_such_file_or_directory || missing.message().empty()) {
      return std::string("no listing error");
    }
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
