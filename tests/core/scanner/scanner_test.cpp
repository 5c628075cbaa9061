#include "core/scanner/scanner.h"

#include <chrono>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> relative_paths(const ScanResult& result) {
  std::vector<std::string> paths;
  for (const FileRecord& file : result.files) paths.push_back(file.path.lexically_relative(result.root).string());
  return paths;
}

}  // namespace

TEST(ScannerTest, SortsFilesByPathComponent) {
  testing::TempProject project({{"x.ts", ""}, {"x-y.ts", ""}, {"x/a.ts", ""}, {"notes.txt", "x"}});
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"x/a.ts", "x-y.ts", "x.ts"}));
}

TEST(ScannerTest, SizeLimitIsInclusive) {
  testing::TempProject project({{"exact.js", std::string(2'097'152, ' ')}, {"over.js", std::string(2'097'153, ' ')}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"exact.js"}));
  EXPECT_TRUE(warnings.empty());
}

TEST(ScannerTest, SkipsUnreadableFilesWithOneWarning) {
  testing::TempProject project({{"bad.py", "\xFF\n"}, {"good.py", "x = 1\n"}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"good.py"}));
  const std::string bad = project.path("bad.py").string();
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip " + bad + ": io error at " + bad +
                                                ": stream did not contain valid UTF-8"}));
}

TEST(ScannerTest, AParseOutOfTimeIsSkippedWithOneWarning) {
  // adjacent quotes stall the library's error recovery for seconds; a budget
  // of a fifth of a second must end it and let the scan go on
  testing::TempProject project({{"stall.js", "x = " + std::string(20'000, '\'') + "\n"}, {"ok.ts", "let a = 1\n"}});
  ScanOptions options;
  options.parse_budget = ParseBudget{std::chrono::milliseconds(200), std::chrono::microseconds(0)};
  std::vector<std::string> warnings;
  Scanner scanner(options, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"ok.ts"}));
  const std::string stall = project.path("stall.js").string();
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip " + stall + ": parse failed for " + stall}));
}

TEST(ScannerTest, RootThatIsAFileGivesOneRecord) {
  testing::TempProject project({{"one.ts", "let a = 1\n"}});
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.path("one.ts"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->files.size(), 1u);
  EXPECT_EQ(result->files[0].path, project.path("one.ts"));
}

TEST(ScannerTest, MissingRootIsAWalkError) {
  testing::TempProject project;
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.path("missing"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ScanErrorKind::Walk);
  EXPECT_EQ(display(result.error()).rfind("walk error: ", 0), 0u);
}

TEST(ScannerTest, IncludeAndExcludeGlobsChooseSourceFilesOnly) {
  testing::TempProject project({{"src/a.ts", ""},
                                {"src/a.test.ts", ""},
                                {"src/deep/b.py", ""},
                                {"lib/c.ts", ""},
                                {"lib/package.json", "{\"name\": \"lib\"}"}});
  struct Case {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"src/**"}, {}, {"src/a.test.ts", "src/a.ts", "src/deep/b.py"}},
      {{"*.ts"}, {"*.test.ts"}, {"lib/c.ts", "src/a.ts"}},
      {{}, {"src", "*.py"}, {"lib/c.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.includes) + " " + ::testing::PrintToString(c.excludes));
    ScanOptions options;
    options.includes = c.includes;
    options.excludes = c.excludes;
    Scanner scanner(options);
    Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
    ASSERT_TRUE(result);
    EXPECT_EQ(relative_paths(*result), c.expected);
    // the globs are for source files; manifests are found all the same
    ASSERT_EQ(result->manifests.size(), 1u);
    EXPECT_EQ(result->manifests[0].path, project.path("lib/package.json"));
  }
}

TEST(ScannerTest, AnInvalidGlobEndsTheScanBeforeTheWalk) {
  testing::TempProject project;
  struct Case {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::string message;
  };
  const Case cases[] = {
      {{"*.ts", "src/[ab"}, {}, "invalid include pattern src/[ab: error parsing glob 'src/[ab': unclosed character class; missing ']'"},
      {{"*.ts"}, {"dist", "[ab"}, "invalid exclude pattern [ab: error parsing glob '[ab': unclosed character class; missing ']'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScanOptions options;
    options.includes = c.includes;
    options.excludes = c.excludes;
    Scanner scanner(options);
    // the root does not exist, so reaching the walk would give a Walk error
    Result<ScanResult, ScanError> result = scan_project(scanner, project.path("missing"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, ScanErrorKind::Other);
    EXPECT_EQ(display(result.error()), c.message);
  }
}

TEST(ScannerTest, HiddenAndIgnoredPathsFollowRespectIgnore) {
  testing::TempProject project({{".github/scripts/release.ts", ""}, {".ignore", "gen/\n"}, {"gen/g.ts", ""}, {"a.ts", ""}});
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"a.ts"}));

  ScanOptions everything;
  everything.respect_ignore = false;
  Scanner unfiltered(everything);
  result = scan_project(unfiltered, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{".github/scripts/release.ts", "a.ts", "gen/g.ts"}));
}

TEST(ScannerTest, ALinkToASourceFileCountsOnlyWhenLinksAreFollowed) {
  testing::TempProject project({{"real.ts", ""}});
  fs::create_symlink(project.path("real.ts"), project.path("link.ts"));
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"real.ts"}));

  ScanOptions follow;
  follow.follow_links = true;
  Scanner following(follow);
  result = scan_project(following, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"link.ts", "real.ts"}));
}

namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// Each of these gives one syntax node 65,536 children or more, which some
// releases of the parsing runtime free twice; the scan must read them all.
TEST(ScannerTest, NodesWithSixtyFiveThousandChildrenAreScanned) {
  testing::TempProject project({
      {"brackets.py", "x = " + std::string(65'533, '[') + "\n"},
      {"tags.php", "<?php" + repeated("?>x<?php ", 70'000)},
      {"tags.ts", repeated("<a>", 70'000)},
  });
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"brackets.py", "tags.php", "tags.ts"}));
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

}  // namespace tolvar::core
