#include "cli/watch/notifier.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_text.h"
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
