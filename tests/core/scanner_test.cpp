/*
 * Tests scan_project over temporary projects: which files a Scanner keeps under a root and in what
 * order, the inclusive size limit, the warning for an unreadable file, a single file given as the
 * root, and the error for a missing root. Kept files are compared as paths relative to the scan's
 * root.
 */
#include "core/scanner.h"

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> relative_paths(const ScanResult& result) {
  std::vector<std::string> paths;
  // lexically_relative works on the path text alone and never touches the filesystem.
  for (const FileRecord& file : result.files) paths.push_back(file.path.lexically_relative(result.root).string());
  return paths;
}

}  // namespace

TEST(ScannerTest, SortsFilesByPathComponent) {
  testing::TempProject project({{"x.ts", ""}, {"x-y.ts", ""}, {"x/a.ts", ""}, {"notes.txt", "x"}});
  Scanner scanner;
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  // The order goes by whole components: "x" sorts before "x-y", so "x/a.ts" comes first, even
  // though '-' (0x2D) is below '/' (0x2F) as a byte. notes.txt is not among the records.
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"x/a.ts", "x-y.ts", "x.ts"}));
}

TEST(ScannerTest, SizeLimitIsInclusive) {
  // 2'097'152 bytes is 2 MiB. The file of exactly that size is kept, and the one a byte longer is
  // dropped.
  testing::TempProject project({{"exact.js", std::string(2'097'152, ' ')}, {"over.js", std::string(2'097'153, ' ')}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"exact.js"}));
  // An oversized file is dropped without any warning.
  EXPECT_TRUE(warnings.empty());
}

TEST(ScannerTest, SkipsUnreadableFilesWithOneWarning) {
  // 0xFF never occurs in valid UTF-8, so reading bad.py fails, while good.py reads normally.
  testing::TempProject project({{"bad.py", "\xFF\n"}, {"good.py", "x = 1\n"}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  Result<ScanResult, ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"good.py"}));
  const std::string bad = project.path("bad.py").string();
  // The path appears twice: once as the skipped file and once inside the io error's own message.
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip " + bad + ": io error at " + bad +
                                                ": stream did not contain valid UTF-8"}));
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
  // rfind with position 0 returns 0 only when the displayed message starts with "walk error: ".
  EXPECT_EQ(display(result.error()).rfind("walk error: ", 0), 0u);
}

}  // namespace tolvar::core
