/*
 * Checks which files a scan takes in, by reading the JSON snapshot it writes. scanned_paths runs
 * the scan from inside a temporary project, writes the snapshot next to the project, collects the
 * stored file paths and deletes the snapshot again. Each test builds a small tree and compares
 * that path set with what the hidden-entry, ignore-file, include/exclude, symbolic-link,
 * size-limit and UTF-8 rules should leave. The last test compares a whole snapshot with a golden
 * copy.
 */
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/golden.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

using PathSet = std::set<std::string>;

// Scans the project from inside it (root ".") into a snapshot next to it and
// returns the stored file paths; the run must succeed with exactly `err`.
PathSet scanned_paths(const TempProject& project, const std::vector<std::string>& extra_args,
                      const std::string& err = "") {
  // The snapshot sits in the project's parent, named after the project directory, so it lies
  // outside the scanned tree and cannot appear among the stored files.
  const fs::path out = project.root().parent_path() / (project.root().filename().string() + ".json");
  std::vector<std::string> args{"scan", ".", "--format", "json", "--out", out.string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  const RunResult run = run_tolvar(args, project.root());
  EXPECT_EQ(run.status, 0) << run.err;
  // err holds any expected warning lines, which come before the final "wrote" line.
  EXPECT_EQ(run.err, err + "tolvar: wrote " + out.string() + "\n");
  PathSet paths;
  std::ifstream in(out, std::ios::binary);
  // With no callback and exceptions turned off, invalid JSON gives a discarded value instead of
  // throwing.
  const nlohmann::json snapshot = nlohmann::json::parse(in, nullptr, false);
  in.close();
  // The stream is closed before removal, and the snapshot is removed so a later call in the same
  // test starts without one.
  fs::remove(out);
  if (snapshot.is_discarded()) {
    ADD_FAILURE() << "the snapshot is not JSON";
    return paths;
  }
  // The root is stored as given, ".", which is why every stored path starts with "./".
  EXPECT_EQ(snapshot.at("root"), ".");
  // stored paths shown with "/", so that one expectation serves every platform
  for (const nlohmann::json& file : snapshot.at("files")) paths.insert(slash_separators(file.at("path").get<std::string>()));
  return paths;
}

const std::string source = "export const x = 1;\n";

TEST(ScanFixtureTest, HiddenEntriesAreLeftOut) {
  TempProject project({{"src/a.ts", source},
                       {".hidden.ts", source},
                       {".config/b.ts", source},
                       {"src/.c.ts", source},
                       {"src/d.py", "x = 1\n"}});
  // .hidden.ts, everything under .config/ and src/.c.ts are dropped: a leading dot hides a file or
  // a whole directory at any depth.
  EXPECT_EQ(scanned_paths(project, {}), (PathSet{"./src/a.ts", "./src/d.py"}));
}

// .ignore files count everywhere and nest like .gitignore; .gitignore
// itself counts only inside a git repository.
TEST(ScanFixtureTest, IgnoreFilesNestAndGitRulesNeedARepository) {
  if (!tolvar::testing::has_posix_shell()) GTEST_SKIP() << "needs a POSIX shell and git";
  TempProject project({{".gitignore", "git_ignored.ts\n"},
                       {".ignore", "skip.ts\n"},
                       {"sub/.ignore", "*.gen.ts\n!keep.gen.ts\n"},
                       {"sub/.gitignore", "local.ts\n"},
                       {"git_ignored.ts", source},
                       {"skip.ts", source},
                       {"sub/skip.ts", source},
                       {"sub/a.gen.ts", source},
                       {"sub/keep.gen.ts", source},
                       {"sub/local.ts", source},
                       {"sub/b.ts", source},
                       {"other/a.gen.ts", source}});
  // Before git init, .gitignore has no effect, so git_ignored.ts and sub/local.ts stay. The root
  // .ignore removes skip.ts at every depth. sub/.ignore drops sub/a.gen.ts, keeps keep.gen.ts by
  // its negation, and does not reach other/a.gen.ts.
  EXPECT_EQ(scanned_paths(project, {}), (PathSet{"./git_ignored.ts", "./other/a.gen.ts", "./sub/b.ts",
                                                 "./sub/keep.gen.ts", "./sub/local.ts"}));

  const RunResult git = run_shell("git init -q .", project.root());
  ASSERT_EQ(git.status, 0) << git.err;
  // Inside a repository both .gitignore files apply, removing git_ignored.ts and sub/local.ts.
  EXPECT_EQ(scanned_paths(project, {}), (PathSet{"./other/a.gen.ts", "./sub/b.ts", "./sub/keep.gen.ts"}));
}

TEST(ScanFixtureTest, IncludeAndExcludeGlobsChooseTheSourceFiles) {
  TempProject project({{"src/a.ts", source},
                       {"src/a.test.ts", source},
                       {"src/deep/c.py", "x = 1\n"},
                       {"lib/b.ts", source},
                       {"lib/b.test.ts", source}});
  struct Case {
    std::vector<std::string> args;
    PathSet expected;
  };
  // Repeated --include flags widen the set; an exclude without a slash, like "deep", drops the
  // whole src/deep directory.
  const Case cases[] = {
      {{"--include", "src/**"}, {"./src/a.ts", "./src/a.test.ts", "./src/deep/c.py"}},
      {{"--exclude", "*.test.ts"}, {"./lib/b.ts", "./src/a.ts", "./src/deep/c.py"}},
      // the later pattern decides, so the exclude wins over the include
      {{"--include", "*.ts", "--exclude", "*.test.ts"}, {"./lib/b.ts", "./src/a.ts"}},
      {{"--include", "src/**", "--include", "lib/b.ts"}, {"./lib/b.ts", "./src/a.ts", "./src/a.test.ts",
                                                          "./src/deep/c.py"}},
      {{"--exclude", "deep"}, {"./lib/b.test.ts", "./lib/b.ts", "./src/a.test.ts", "./src/a.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(scanned_paths(project, c.args), c.expected);
  }
}

TEST(ScanFixtureTest, SymbolicLinksAreNotFollowed) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  TempProject project({{"src/a.ts", source}});
  fs::create_symlink("a.ts", project.path("src/link.ts"));
  fs::create_directory_symlink("src", project.path("linked"));
  EXPECT_EQ(scanned_paths(project, {}), (PathSet{"./src/a.ts"}));
}

TEST(ScanFixtureTest, FilesOverTheSizeLimitArePassedOverSilently) {
  // 2 * 1024 * 1024 = 2097152 bytes. exact.ts is the 2-character comment plus 2097150 x's, exactly
  // the limit, and over.ts is one byte longer, so the limit is inclusive.
  const std::size_t limit = 2 * 1024 * 1024;
  const std::string comment = "//";
  TempProject project({{"exact.ts", comment + std::string(limit - comment.size(), 'x')},
                       {"over.ts", comment + std::string(limit + 1 - comment.size(), 'x')}});
  // err stays at its empty default, so leaving over.ts out prints nothing.
  EXPECT_EQ(scanned_paths(project, {}), (PathSet{"./exact.ts"}));
}

TEST(ScanFixtureTest, NonUtf8SourceIsSkippedWithOneLine) {
  // bad.ts holds bytes that are not valid UTF-8, while good.ts is plain source.
  TempProject project({{"bad.ts", "const s = '\xff\xfe';\n"}, {"good.ts", source}});
  const std::string bad = native_separators("./bad.ts");
  // The file gets exactly one skip line and is left out of the snapshot, and the run still
  // succeeds.
  EXPECT_EQ(scanned_paths(project, {},
                          "tolvar: skip " + bad + ": io error at " + bad + ": stream did not contain valid UTF-8\n"),
            (PathSet{"./good.ts"}));
}

TEST(ScanFixtureTest, WholeSnapshotOfASmallProject) {
  TempProject project({{"src/math.ts", "/** Adds two numbers. */\nexport function add(a: number, b: number) {\n"
                                       "  return a + b;\n}\n"},
                       {"src/main.ts", "import { add } from './math';\n\nconsole.log(add(1, 2));\n"},
                       {"package.json", "{\"name\": \"small\", \"version\": \"1.0.0\"}\n"}});
  // Without --out the JSON snapshot goes to .tolvar/context.json inside the project.
  const RunResult run = run_tolvar({"scan", "--format", "json"}, project.root());
  ASSERT_EQ(run.status, 0) << run.err;
  expect_golden(project.read(".tolvar/context.json"), "cli_scan/context.json");
}

}  // namespace
}  // namespace tolvar::testing
