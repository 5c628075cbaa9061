#include "base/text_file.h"

#include <gtest/gtest.h>

#include "base/os.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

TEST(TextFileTest, WriteReplacesALinkInsteadOfFollowingIt) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"victim.txt", "keep me"}});
  fs::create_directories(project.path("out"));
  fs::create_symlink(project.path("victim.txt"), project.path("out/context.json"));
  ASSERT_TRUE(write_text(project.path("out/context.json"), "new"));
  EXPECT_EQ(project.read("victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(project.path("out/context.json")));
  EXPECT_EQ(project.read("out/context.json"), "new");
}

// Windows takes paths this long only in their \\?\ form.
TEST(TextFileTest, PathsBeyondTheClassicWindowsLengthLimit) {
  testing::TempProject project;
  fs::path dir = project.root();
  for (const char c : std::string("abcd")) dir /= std::string(70, c);
  const fs::path file = dir / "f.txt";
  ASSERT_GT(file.native().size(), 290u);
  std::error_code error;
  fs::create_directories(system_path(dir), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(write_text(file, "long\n"));
  ASSERT_TRUE(write_text(file, "longer\n"));
  const Result<std::string> text = read_text(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "longer\n");
  // the deepest first: a folder goes once it is empty
  for (fs::path p = file; p != project.root(); p = p.parent_path()) fs::remove(system_path(p), error);
}

TEST(TextFileTest, WriteTruncatesAndLeavesNoTemporaryFiles) {
  testing::TempProject project({{"a.txt", "a much longer old content"}});
  ASSERT_TRUE(write_text(project.path("a.txt"), "short"));
  EXPECT_EQ(project.read("a.txt"), "short");
  int entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(TextFileTest, WriteFailsOnADirectoryAndInAMissingDirectory) {
  testing::TempProject project;
  fs::create_directories(project.path("schemas.md"));
  EXPECT_FALSE(write_text(project.path("schemas.md"), "x"));
  const Result<void> missing = write_text(project.path("no/such/dir/out.json"), "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(outermost(missing.error()), "No such file or directory");
}

TEST(TextFileTest, ReadTextRefusesInvalidUtf8) {
  testing::TempProject project({{"ok.txt", "\xEF\xBB\xBFok\n"}, {"bad.txt", "\xC0\x80"}});
  Result<std::string> ok = read_text(project.path("ok.txt"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "\xEF\xBB\xBFok\n");
  EXPECT_FALSE(read_text(project.path("bad.txt")));
  EXPECT_FALSE(read_text(project.path("missing.txt")));
}

}  // namespace tolvar::core
