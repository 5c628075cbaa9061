// The watch command, run with the real binary: its standard error tells when
// a run has finished.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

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

// Starts `tolvar watch` with `args` in `project` and waits for its first
// run to end and for it to watch every directory of the project.
void start_watching(RunningTolvar& watch, const TempProject& project, const std::vector<std::string>& first_run) {
  std::vector<std::string> lines;
  while (lines.size() < first_run.size()) {
    std::optional<std::string> line = watch.next_line(line_timeout);
    if (!line) break;
    lines.push_back(*line);
  }
  ASSERT_EQ(lines, first_run);
  std::size_t directories = 1;
  std::error_code error;
  for (fs::recursive_directory_iterator it(project.root(), error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory()) ++directories;
  }
  ASSERT_TRUE(watch.wait_until_watching(directories, line_timeout));
}

bool exists_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

TEST(WatchCommandTest, EachChangeGivesOneRescanAfterTheQuietTimeAndNoneFollowsItsOwnWrites) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}, {"src/old.ts", "export const o = 1;\n"}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project, summary));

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

TEST(WatchCommandTest, StaysIdleAfterTheFirstRunWhichRemovesTheToolOnlyFilesItNeverWrites) {
  TempProject project({
      {"src/app.ts", "export function a() {}\n"},
      {".tolvar/context.txt", "left by scan --full\n"},
      {".tolvar/context.ndjson", "left by scan --full\n"},
      {".tolvar/.gitkeep", ""},
  });
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project, summary));
  EXPECT_FALSE(exists_at(project.path(".tolvar/context.txt")));
  EXPECT_FALSE(exists_at(project.path(".tolvar/context.ndjson")));
  EXPECT_TRUE(exists_at(project.path(".tolvar/.gitkeep")));
  EXPECT_EQ(watch.lines_during(quiet_interval + quiet_interval), std::vector<std::string>{});
}

TEST(WatchCommandTest, WatchesDirectoriesMadeAfterTheStart) {
  TempProject project({{"src/app.ts", "export function a() {}\n"}});
  RunningTolvar watch({"watch", "."}, project.root());
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project, summary));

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
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project, summary));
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
  ASSERT_NO_FATAL_FAILURE(start_watching(watch, project, {wrote}));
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

TEST(WatchCommandTest, AMissingRootFailsInTheFirstRunWithoutWatching) {
  TempProject project;
  RunningTolvar watch({"watch", "missing"}, project.root());
  EXPECT_EQ(watch.next_line(line_timeout), "Error: scanning missing");
  EXPECT_EQ(watch.exit_status(line_timeout), 1);
  EXPECT_FALSE(exists_at(project.path("missing")));
}

}  // namespace
}  // namespace tolvar::testing
