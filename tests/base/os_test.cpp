#include "base/os.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/platform.h"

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

}  // namespace tolvar::base
