// The watch command, run with the real binary: its standard error tells when
// a run has finished.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/os.h"
#include "support/running_tolvar.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Generous: a sanitized build on a busy machine is slow, and waiting for an
// expected line ends as soon as it arrives.
constexpr milliseconds line_timeout{60000};
// How long nothing must happen to count as nothing happening.
constexpr milliseconds quiet_interval{2000};

const std::vector<std::string> summary = {
    "tolvar: wrote ./.tolvar/",
    "  conventions.md  - primary; attach to your AI chat for stack/architecture questions",
    "  context.md      - index pointing at the files above",
    "",
    "  Tip: re-run with --full to also emit context.txt and context.ndjson",
    "       for MCP servers and scripts.",
};

// The next summary in full, or what arrived instead.
std::vector<std::string> next_summary(RunningTolvar& watch) {
  std::optional<std::vector<std::string>> before = watch.lines_until(summary.back(), line_timeout);
  if (!before) return {"(no summary within the time limit)"};
  before->push_back(summary.back());
  return *before;
}

struct Rescans {
  int summaries = 0;
  std::vector<std::string> other_lines;  // neither a summary's nor a wrote line
};

// Reads lines until none comes for `silence`, counting whole summaries.
Rescans rescans_until_silent(RunningTolvar& watch, milliseconds silence) {
  Rescans rescans;
  while (std::optional<std::string> line = watch.next_line(silence)) {
    if (*line == summary.back()) {
      ++rescans.summaries;
    } else if (std::find(summary.begin(), summary.end(), *line) == summary.end()) {
      rescans.other_lines.push_back(*line);
    }
  }
  return rescans;
}

std::size_t directories_in(const fs::path& root) {
  std::size_t directories = 1;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory()) ++directories;
  }
  return directories;
}

// Waits for the first run of a started `tolvar watch` to end and for it to
// watch every directory of `root`.
void start_watching(RunningTolvar& watch, const fs::path& root, const std::vector<std::string>& first_run) {
  std::vector<std::string> lines;
  while (lines.size() < first_run.size()) {
    std::optional<std::string> line = watch.next_line(line_timeout);
    if (!line) break;
    lines.push_back(*line);
  }
  ASSERT_EQ(lines, first_run);
  ASSERT_TRUE(watch.wait_until_watching(directories_in(root), line_timeout));
}

bool exists_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

TEST(WatchCommandTest, EachChangeGivesOneRescanAfterTheQuietTimeAndNoneFollowsItsOwnWrites) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}, {"src/old.ts", "export const o = 1;\n"}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));

  struct Action {
    const char* name;
    std::function<void()> change;
  };
  const Action actions[] = {
      {"an edit", [&] { project.write("src/app.ts", "export function a() {}\nexport function b() {}\n"); }},
      {"a rename, reported under both names",
       [&] { fs::rename(project.path("src/old.ts"), project.path("src/new.ts")); }},
  };
  for (const Action& action : actions) {
    SCOPED_TRACE(action.name);
    const Clock::time_point before_change = Clock::now();
    action.change();
    EXPECT_EQ(next_summary(watch), summary);
    EXPECT_GE(Clock::now() - before_change, milliseconds(250));
    EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});
  }
}

// Long enough for a rescan that is still running in a sanitized build on a
// busy machine to print its summary.
constexpr milliseconds silence{8000};

TEST(WatchCommandTest, ABurstOfChangesGivesOneRescanOrTwo) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));

  // 1,500 files in about 1.5 s, as a branch switch writes them
  for (int i = 0; i < 1500; ++i) {
    project.write("src/gen/f" + std::to_string(i) + ".ts", "export const v" + std::to_string(i) + " = 1;\n");
    std::this_thread::sleep_for(milliseconds(1));
  }
  // one rescan may start in a pause of the writer; the rest come while it
  // runs and give one more
  const Rescans rescans = rescans_until_silent(watch, silence);
  EXPECT_GE(rescans.summaries, 1);
  EXPECT_LE(rescans.summaries, 2);
  EXPECT_EQ(rescans.other_lines, std::vector<std::string>{});
  EXPECT_NE(project.read(".tolvar/context.md").find("(1501 files scanned)"), std::string::npos);
}

TEST(WatchCommandTest, ChangesThatKeepComingGiveRescansNoMoreOftenThanTheLongestWaitAndOneAfterThem) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}, {"src/b.ts", ""}, {"src/c.ts", ""}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));

  // an edit every 200 ms for 7.5 s, b and c in turn: the tree is never
  // quiet for the quiet time, though each file is between its edits
  int during = 0;
  for (int i = 0; i < 38; ++i) {
    project.write(i % 2 == 0 ? "src/b.ts" : "src/c.ts", "export const n = " + std::to_string(i) + ";\n");
    for (const std::string& line : watch.lines_during(milliseconds(200))) {
      if (line == summary.back()) ++during;
    }
  }
  const Rescans after = rescans_until_silent(watch, silence);
  // a batch at most every 3 s; the rescan of the last may end after the
  // edits, before the one that their end starts
  EXPECT_LE(during, 3);
  EXPECT_GE(after.summaries, 1);
  EXPECT_LE(after.summaries, 2);
  EXPECT_LE(during + after.summaries, 4);
  EXPECT_EQ(after.other_lines, std::vector<std::string>{});
}

TEST(WatchCommandTest, AFileRewrittenEvery100MsGivesARescanAtEachLongestWaitAndOneAfter) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}, {"src/quiet.ts", ""}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));

  // a generated file or an autosave: never quiet for the quiet time; a
  // second file changed once goes with it
  int during = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; Clock::now() - start < milliseconds(9000); ++i) {
    project.write("src/busy.ts", "export const n = " + std::to_string(i) + ";\n");
    if (i == 10) project.write("src/quiet.ts", "export const q = 1;\n");
    for (const std::string& line : watch.lines_during(milliseconds(100))) {
      if (line == summary.back()) ++during;
    }
  }
  const Rescans after = rescans_until_silent(watch, silence);
  // batches go at about 3, 6 and 9 s, the last of them with the last write
  // or before it, and then one for what is left; the summary of one near 9 s
  // may come after the writes end
  EXPECT_GE(during, 2);
  EXPECT_LE(during, 3);
  EXPECT_GE(during + after.summaries, 3);
  EXPECT_LE(during + after.summaries, 4);
  EXPECT_EQ(after.other_lines, std::vector<std::string>{});
  EXPECT_NE(project.read(".tolvar/context.md").find("(3 files scanned)"), std::string::npos);
}

TEST(WatchCommandTest, ARootRemovedOrMovedAwayIsSaidOnceAndWatchedAgainWhenADirectoryIsBackAtItsPath) {
  struct Case {
    const char* name;
    std::string root;         // as given on the command line
    std::string working_dir;  // below the temporary directory
    bool move_away;           // else removed
  };
  const Case cases[] = {
      {"removed", "proj", "", false},
      {"moved away", "proj", "", true},
      {"the working directory itself, removed", ".", "proj", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject project({{"proj/src/app.ts", "export function a() {}\n"}});
    RunningTolvar watch({"watch", c.root}, project.path(c.working_dir));
    const std::string wrote = "tolvar: wrote " + c.root + "/.tolvar/";
    std::vector<std::string> first_run = summary;
    first_run.front() = wrote;
    std::vector<std::string> rescan = first_run;
    ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.path("proj"), first_run));

    std::error_code error;
    if (c.move_away) {
      fs::rename(project.path("proj"), project.path("moved"), error);
    } else {
      fs::remove_all(project.path("proj"), error);
    }
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(watch.next_line(line_timeout),
              "tolvar-watch: " + c.root + " was removed or moved away; waiting for it to come back");
    if (c.move_away) {
      // the tree under its new name is no longer watched
      project.write("moved/src/app.ts", "export function moved() {}\n");
    }
    EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});

    // a fresh tree put in place at once, as a clone into a new directory
    project.write("fresh/src/app.ts", "export function a() {}\n");
    project.write("fresh/src/deep/b.py", "def b():\n    return 1\n");
    fs::rename(project.path("fresh"), project.path("proj"), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(watch.next_line(line_timeout), "tolvar-watch: " + c.root + " is back; watching it again");
    std::optional<std::vector<std::string>> lines = watch.lines_until(summary.back(), line_timeout);
    ASSERT_TRUE(lines);
    lines->push_back(summary.back());
    EXPECT_EQ(*lines, rescan);
    EXPECT_NE(project.read("proj/.tolvar/context.md").find("(2 files scanned)"), std::string::npos);

    // watched at every depth again
    ASSERT_TRUE(watch.wait_until_watching(directories_in(project.path("proj")), line_timeout));
    project.write("proj/src/deep/c.py", "def c():\n    return 2\n");
    lines = watch.lines_until(summary.back(), line_timeout);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->size(), rescan.size() - 1);
    EXPECT_NE(project.read("proj/.tolvar/context.md").find("(3 files scanned)"), std::string::npos);
    EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});
  }
}

TEST(WatchCommandTest, ARootWhoseParentMovedAwayIsSaidAndTheTreeMadeAtItsPathIsScannedAndWatched) {
  // a re-clone: the parent renamed aside and a new tree put at the same
  // path at once, twice; nothing tells the old watches
  TempProject project({{"app/front/src/app.ts", "export function a() {}\n"}});
  RunningTolvar watch({"watch", "app/front"}, project.root());
  std::vector<std::string> run = summary;
  run.front() = "tolvar: wrote app/front/.tolvar/";
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.path("app/front"), run));

  for (const std::string aside : {"app-old", "app-older"}) {
    SCOPED_TRACE(aside);
    project.write("clone/src/app.ts", "export function a() {}\n");
    project.write("clone/src/" + aside + ".ts", "export function b() {}\n");
    std::error_code error;
    fs::rename(project.path("app"), project.path(aside), error);
    ASSERT_FALSE(error) << error.message();
    fs::create_directory(project.path("app"), error);
    fs::rename(project.path("clone"), project.path("app/front"), error);
    ASSERT_FALSE(error) << error.message();

    EXPECT_EQ(watch.next_line(line_timeout),
              "tolvar-watch: app/front was removed or moved away; waiting for it to come back");
    EXPECT_EQ(watch.next_line(line_timeout), "tolvar-watch: app/front is back; watching it again");
    EXPECT_EQ(next_summary(watch), run);
    EXPECT_NE(project.read("app/front/.tolvar/context.md").find("(2 files scanned)"), std::string::npos);

    // the new tree is watched, the old one not
    ASSERT_TRUE(watch.wait_until_watching(directories_in(project.path("app/front")), line_timeout));
    project.write(aside + "/front/src/app.ts", "export function old() {}\n");
    EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});
    project.write("app/front/src/app.ts", "export function changed() {}\n");
    EXPECT_EQ(next_summary(watch), run);
    EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});
  }
}

TEST(WatchCommandTest, TakingTheOutputDirectoryAwayGivesOneRescanThatFillsItAgain) {
  TempProject outside;
  struct Case {
    const char* name;
    std::function<void(const TempProject&, std::error_code&)> take_away;
  };
  const Case cases[] = {
      {"removed",
       [](const TempProject& project, std::error_code& error) { fs::remove_all(project.path(".tolvar"), error); }},
      {"renamed", [](const TempProject& project, std::error_code& error) {
         fs::rename(project.path(".tolvar"), project.path("old-outputs"), error);
       }},
      {"removed and made again empty at once, as init would",
       [](const TempProject& project, std::error_code& error) {
         fs::remove_all(project.path(".tolvar"), error);
         if (!error) fs::create_directory(project.path(".tolvar"), error);
       }},
      {"put back from a copy that kept its times, as cp -a does",
       [&outside](const TempProject& project, std::error_code& error) {
         const fs::path kept = outside.path("kept");
         fs::remove_all(kept, error);
         const fs::file_time_type written = fs::last_write_time(project.path(".tolvar"), error);
         if (!error) fs::copy(project.path(".tolvar"), kept, fs::copy_options::recursive, error);
         if (!error) fs::remove_all(project.path(".tolvar"), error);
         if (!error) fs::copy(kept, project.path(".tolvar"), fs::copy_options::recursive, error);
         if (!error) fs::last_write_time(project.path(".tolvar"), written, error);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempProject project({{"src/app.ts", "export function a() {}\n"}});
    RunningTolvar watch({"watch", "."}, project.root());
    ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));
    std::error_code error;
    c.take_away(project, error);
    ASSERT_FALSE(error) << error.message();
    const Rescans rescans = rescans_until_silent(watch, silence);
    EXPECT_EQ(rescans.summaries, 1);
    EXPECT_EQ(rescans.other_lines, std::vector<std::string>{});
    EXPECT_TRUE(exists_at(project.path(".tolvar/context.md")));
  }
}

TEST(WatchCommandTest, StaysIdleAfterTheFirstRunWhichRemovesTheToolOnlyFilesItNeverWrites) {
  TempProject project({
      {"src/app.ts", "export function a() {}\n"},
      {".tolvar/context.txt", "left by scan --full\n"},
      {".tolvar/context.ndjson", "left by scan --full\n"},
      {".tolvar/.gitkeep", ""},
  });
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));
  EXPECT_FALSE(exists_at(project.path(".tolvar/context.txt")));
  EXPECT_FALSE(exists_at(project.path(".tolvar/context.ndjson")));
  EXPECT_TRUE(exists_at(project.path(".tolvar/.gitkeep")));
  EXPECT_EQ(watch.lines_during(quiet_interval + quiet_interval), std::vector<std::string>{});
}

TEST(WatchCommandTest, WatchesDirectoriesMadeAfterTheStart) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));

  fs::create_directories(project.path("lib/deep/er"));
  ASSERT_EQ(next_summary(watch), summary);
  ASSERT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});

  project.write("lib/deep/er/util.py", "def helper():\n    return 1\n");
  ASSERT_EQ(next_summary(watch), summary);
  EXPECT_NE(project.read(".tolvar/context.md").find("(2 files scanned)"), std::string::npos);
}

TEST(WatchCommandTest, ABrokenDictionaryFailsEachRescanAndKeepsTheLastGoodOutputs) {
  const std::string good = "name: good\nentries:\n  - {pattern: app.ts, match: filename, tag: from-good}\n";
  TempProject dictionaries({{"good.yaml", good}});
  TempProject project({{"src/app.ts", "export function a() {}\n"}});
  const std::string dict_dir = dictionaries.root().string();
  RunningTolvar watch({"watch", ".", "--dict-dir", dict_dir}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), summary));
  const std::string conventions = project.read(".tolvar/conventions.md");
  const std::string context = project.read(".tolvar/context.md");

  // the dictionaries live outside the project: breaking them starts nothing
  dictionaries.write("good.yaml", "name: good\nentries: [\n");
  project.write("src/more.ts", "export function more() {}\n");
  EXPECT_EQ(watch.next_line(line_timeout), "tolvar: rescan failed: loading dictionaries from " + dict_dir);
  project.write("src/more.ts", "export function more() { return 2; }\n");
  EXPECT_EQ(watch.next_line(line_timeout), "tolvar: rescan failed: loading dictionaries from " + dict_dir);
  EXPECT_EQ(project.read(".tolvar/conventions.md"), conventions);
  EXPECT_EQ(project.read(".tolvar/context.md"), context);

  dictionaries.write("good.yaml", good);
  project.write("src/more.ts", "export function more() { return 3; }\n");
  ASSERT_EQ(next_summary(watch), summary);
  EXPECT_NE(project.read(".tolvar/context.md").find("(2 files scanned)"), std::string::npos);
}

TEST(WatchCommandTest, JsonFormatRewritesContextJsonOnEachRescan) {
  TempProject project({{"src/app.ts", "export function first() {}\n"}});
  RunningTolvar watch({"watch", ".", "--format", "json"}, project.root());
  const std::string wrote = "tolvar: wrote ./.tolvar/context.json";
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project.root(), {wrote}));
  EXPECT_NE(project.read(".tolvar/context.json").find("\"first\""), std::string::npos);

  project.write("src/app.ts", "export function second() {}\n");
  ASSERT_EQ(watch.next_line(line_timeout), wrote);
  const std::string json = project.read(".tolvar/context.json");
  EXPECT_NE(json.find("\"second\""), std::string::npos);
  EXPECT_EQ(json.find("\"first\""), std::string::npos);
  EXPECT_FALSE(exists_at(project.path(".tolvar/conventions.md")));
  EXPECT_EQ(watch.lines_during(quiet_interval), std::vector<std::string>{});
}

TEST(WatchCommandTest, SaysSoWhenTheSystemsLimitOnWatchesLeavesDirectoriesUnwatched) {
  // the limit belongs to a user namespace, so a test may lower its own
  const std::string lower_limit = "echo 3 > /proc/sys/user/max_inotify_watches";
  TempProject project({{"a.ts", "export const a = 1;\n"}, {"b/b.ts", ""}, {"c/c.ts", ""}, {"d/d.ts", ""}});
  if (run_shell("unshare -U -r sh -c '" + lower_limit + "'", project.root()).status != 0) {
    GTEST_SKIP() << "no user namespace here with a limit of its own";
  }
  RunningTolvar watch({"watch", "."}, project.root(),
                      {"unshare", "-U", "-r", "sh", "-c", lower_limit + " && exec \"$0\" \"$@\""});
  ASSERT_EQ(next_summary(watch), summary);
  // the root, .tolvar, b, c and d: two of the five stay unwatched
  EXPECT_EQ(watch.next_line(line_timeout),
            "tolvar-watch: the system's limit on inotify watches (fs.inotify.max_user_watches) is reached: "
            "2 directories from . down are not watched, so changes in them go unseen");
  // the root is watched before anything below it
  ASSERT_TRUE(watch.wait_until_watching(3, line_timeout));
  project.write("a.ts", "export const a = 2;\n");
  EXPECT_EQ(next_summary(watch), summary);
}

TEST(WatchCommandTest, FailsAfterTheFirstRunWhenTheRootCannotBeWatched) {
  const std::string no_watches = "echo 0 > /proc/sys/user/max_inotify_watches";
  TempProject project({{"a.ts", "export const a = 1;\n"}});
  if (run_shell("unshare -U -r sh -c '" + no_watches + "'", project.root()).status != 0) {
    GTEST_SKIP() << "no user namespace here with a limit of its own";
  }
  RunningTolvar watch({"watch", "."}, project.root(),
                      {"unshare", "-U", "-r", "sh", "-c", no_watches + " && exec \"$0\" \"$@\""});
  ASSERT_EQ(next_summary(watch), summary);
  EXPECT_EQ(watch.next_line(line_timeout),
            "Error: cannot watch .: the system's limit on inotify watches (fs.inotify.max_user_watches) is reached");
  EXPECT_EQ(watch.exit_status(line_timeout), 1);
}

TEST(WatchCommandTest, FailsWithAnErrorWhenItsOwnThreadsCannotStart) {
  // the limit on processes counts every thread of a user, and root's not at
  // all: the binary runs as a user of its own, which nothing else runs as
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run the binary as a user of its own";
  TempProject tools;
  if (run_shell("command -v setpriv && command -v prlimit", tools.root()).status != 0) {
    GTEST_SKIP() << "setpriv or prlimit is missing";
  }
  // that user may not reach the build (a checkout in root's home is closed
  // to others): it runs a copy from a directory anyone may enter
  const fs::path binary = tools.path("tolvar");
  ASSERT_TRUE(fs::copy_file(TOLVAR_BINARY, binary));
  const std::string run_copy = "shift; exec '" + binary.string() + "' \"$@\"";
  // the main thread and the scan's pool, one worker per usable processor
  const std::size_t first_run_threads = 1 + base::usable_processor_count();
  struct Case {
    const char* name;
    std::size_t more_allowed;
  };
  const Case cases[] = {{"the debouncer's thread", 0}, {"the notifier's thread", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string user = std::to_string(200000 + (::getpid() % 50000) * 2 + static_cast<int>(c.more_allowed));
    TempProject project({{"src/app.ts", "export function a() {}\n"}});
    ASSERT_EQ(run_shell("chown -R " + user + ":" + user + " .", project.root()).status, 0);
    RunningTolvar watch({"watch", "."}, project.root(),
                        {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "prlimit",
                         "--nproc=" + std::to_string(first_run_threads + c.more_allowed), "sh", "-c", run_copy,
                         "sh"});
    EXPECT_EQ(next_summary(watch), summary);
    std::vector<std::string> error;
    while (std::optional<std::string> line = watch.next_line(line_timeout)) error.push_back(*line);
    EXPECT_EQ(error, (std::vector<std::string>{"Error: starting a worker thread", "", "Caused by:",
                                               "    Resource temporarily unavailable"}));
    EXPECT_EQ(watch.exit_status(line_timeout), 1);
  }
}

TEST(WatchCommandTest, AMissingRootFailsInTheFirstRunWithoutWatching) {
  TempProject project;
  RunningTolvar watch({"watch", "missing"}, project.root());
  EXPECT_EQ(watch.next_line(line_timeout), "Error: scanning missing");
  EXPECT_EQ(watch.exit_status(line_timeout), 1);
  EXPECT_FALSE(exists_at(project.path("missing")));
}

}  // namespace
}  // namespace tolvar::testing
