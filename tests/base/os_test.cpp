#include "base/os.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/temp_project.h"
#ifdef __linux__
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

}  // namespace tolvar::base
