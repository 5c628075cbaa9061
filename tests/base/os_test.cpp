#include "base/os.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/temp_project.h"
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tolvar::base {

namespace fs = std::filesystem;

// A name that is not Unicode (a lone surrogate on Windows, a stray byte
// elsewhere) still has bytes, and they give the path back.
TEST(OsTest, EveryPathHasBytesThatGiveItBack) {
  const fs::path odd = testing::path_with_non_unicode("dir/a", ".ts");
  const std::string bytes = path_bytes(odd);
  EXPECT_TRUE(bytes.starts_with("dir/a"));
  EXPECT_TRUE(bytes.ends_with(".ts"));
  EXPECT_EQ(path_from_bytes(bytes), odd);
  std::string name;
  append_file_name(name, odd);
  EXPECT_EQ(name, bytes.substr(4));
  EXPECT_NE(path_bytes(testing::path_with_non_unicode("dir/a", ".js")), bytes);
}

// Entries of the process's own list of descriptors, by any path to the list;
// the entry need not exist.
TEST(OsTest, OwnDescriptorsAreToldByTheirList) {
  struct Case {
    std::string path;
    std::optional<int> descriptor;
  };
  const Case cases[] = {
#ifdef __linux__
      {"/dev/fd/1", 1},
      {"/proc/self/fd/0", 0},
      {"/proc/self/fd/123", 123},
      {"/proc/thread-self/fd/2", 2},
      {"/proc/" + std::to_string(::getpid()) + "/fd/7", 7},
      {"/dev/../proc/self/fd/3", 3},
      {"/proc/1/fd/1", std::nullopt},  // another process's
      {"/proc/self/fdinfo/1", std::nullopt},
#endif
      {"/dev/fd/01", std::nullopt},  // no such spelling
      {"/dev/fd/1x", std::nullopt},
      {"/dev/fd/99999999999", std::nullopt},
      {"/dev/stdout", std::nullopt},  // a link to an entry, not an entry
      {"1", std::nullopt},
      {"fd/1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(own_descriptor_at(c.path), c.descriptor);
  }
}

// One file however it is named: "." and ".." gone and, on Windows, each
// name (the drive letter too) in the case stored on disk whatever case it
// was given in. A name of nothing resolves to nothing.
TEST(OsTest, CanonicalPathIsTheNameOnDisk) {
  const testing::TempProject project({{"Src/App.ts", ""}});
  const std::optional<fs::path> resolved = canonical_path(project.path("Src/App.ts"));
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(resolved->is_absolute());
  EXPECT_EQ(resolved->filename(), "App.ts");
  EXPECT_EQ(resolved->parent_path().filename(), "Src");
  EXPECT_EQ(canonical_path(project.path("Src/../Src/./App.ts")), resolved);
#ifdef _WIN32
  EXPECT_EQ(canonical_path(testing::other_letter_case(project.path("Src/App.ts").string())), resolved);
#endif
  EXPECT_EQ(canonical_path(project.path("Src/Gone.ts")), std::nullopt);
}

#ifndef _WIN32
// In a child started with some standard numbers closed: each closed one is
// then the null device, each open one is left as it was, and what the child
// opens next takes none of them.
TEST(OsTest, ClosedStandardDescriptorsGetTheNullDevice) {
  struct stat null_device {};
  ASSERT_EQ(::stat("/dev/null", &null_device), 0);
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    const pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      struct stat before[3] {};
      for (int fd = 0; fd < 3; ++fd) ::fstat(fd, &before[fd]);
      for (const int fd : closed) ::close(fd);
      fill_closed_standard_descriptors();
      // a bit for each standard number that is wrong, 8 when the next open took one
      int wrong = 0;
      for (int fd = 0; fd < 3; ++fd) {
        struct stat now {};
        const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        const bool right = ::fstat(fd, &now) == 0 &&
                           (was_closed ? S_ISCHR(now.st_mode) && now.st_rdev == null_device.st_rdev
                                       : now.st_dev == before[fd].st_dev && now.st_ino == before[fd].st_ino);
        if (!right) wrong |= 1 << fd;
      }
      if (::open("/dev/null", O_RDONLY) < 3) wrong |= 8;
      ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int wrong = WEXITSTATUS(status);
    EXPECT_EQ(wrong, 0);
  }
}
#endif

}  // namespace tolvar::base
