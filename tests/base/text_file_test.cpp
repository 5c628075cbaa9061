#include "base/text_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

TEST(TextFileTest, WriteReplacesALinkInsteadOfFollowingIt) {
  testing::TempProject project({{"victim.txt", "keep me"}});
  fs::create_directories(project.path("out"));
  fs::create_symlink(project.path("victim.txt"), project.path("out/context.json"));
  ASSERT_TRUE(write_text(project.path("out/context.json"), "new"));
  EXPECT_EQ(project.read("victim.txt"), "keep me");
  EXPECT_FALSE(fs::is_symlink(project.path("out/context.json")));
  EXPECT_EQ(project.read("out/context.json"), "new");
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

#ifndef _WIN32

TEST(TextFileTest, WriteToADeviceWritesThroughItAndKeepsTheNode) {
  testing::TempProject project;
  const fs::path null_device = project.path("null");
  // the null device's own numbers, so the node behaves as /dev/null does
  if (::mknod(null_device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
  }
  ASSERT_TRUE(write_text(null_device, "{}\n"));
  EXPECT_EQ(fs::symlink_status(null_device).type(), fs::file_type::character);
  int entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(project.root())) ++entries;
  EXPECT_EQ(entries, 1);
}

// The FIFO written directly, and through a link to it as /dev/stdout is one:
// either way the reader gets the text and nothing is replaced.
TEST(TextFileTest, WriteToAFifoFeedsItsReader) {
  for (const bool through_link : {false, true}) {
    SCOPED_TRACE(through_link ? "through a link" : "directly");
    testing::TempProject project;
    const fs::path fifo = project.path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const fs::path target = through_link ? project.path("out.json") : fifo;
    if (through_link) fs::create_symlink(fifo, target);
    // more than a pipe holds, so the write only ends while the reader drains it
    const std::string text(256 * 1024, 'x');
    // the reader owns what it uses: should the FIFO be replaced, it may wait
    // for a writer forever and outlive the test
    auto received = std::make_shared<std::string>();
    std::thread reader([received, fifo] {
      const int fd = ::open(fifo.c_str(), O_RDONLY);
      if (fd < 0) return;
      char buffer[4096];
      for (ssize_t got = 0; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        received->append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    });
    const Result<void> written = write_text(target, text);
    if (fs::symlink_status(target).type() != (through_link ? fs::file_type::symlink : fs::file_type::fifo)) {
      reader.detach();
      FAIL() << "the FIFO or its link was replaced";
    }
    reader.join();
    ASSERT_TRUE(written);
    EXPECT_EQ(received->size(), text.size());
    EXPECT_EQ(*received, text);
  }
}

TEST(TextFileTest, ReadRegularFileReadsOnlyRegularFilesWithinTheBound) {
  testing::TempProject project({{"four.txt", "abcd"}, {"dir/.keep", ""}});
  fs::create_symlink(project.path("four.txt"), project.path("link.txt"));
  fs::create_symlink("/dev/zero", project.path("zero"));
  ASSERT_EQ(::mkfifo(project.path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::uintmax_t max_bytes;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"four.txt", 4, "abcd"},
      {"four.txt", 3, std::nullopt},
      {"link.txt", 100, "abcd"},
      {"missing.txt", 100, std::nullopt},
      {"dir", 100, std::nullopt},
      {"fifo", 100, std::nullopt},
      {"zero", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_regular_file(project.path(c.name), c.max_bytes), c.expected);
  }
}

#endif

TEST(TextFileTest, ReadTextRefusesInvalidUtf8) {
  testing::TempProject project({{"ok.txt", "\xEF\xBB\xBFok\n"}, {"bad.txt", "\xC0\x80"}});
  Result<std::string> ok = read_text(project.path("ok.txt"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "\xEF\xBB\xBFok\n");
  EXPECT_FALSE(read_text(project.path("bad.txt")));
  EXPECT_FALSE(read_text(project.path("missing.txt")));
}

}  // namespace tolvar::core
