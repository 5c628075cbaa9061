/*
 * Checks that path_parts splits a path into its parts, and that path_below and lies_under find a
 * path beneath a root by comparing those parts. Empty parts and inner "." parts are dropped, while
 * "..", a leading "." and the root stay.
 */
#include "base/path_parts.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace tolvar::base {
namespace {

namespace fs = std::filesystem;

// Each part becomes its display text, so the cases can be plain strings on every platform.
std::vector<std::string> part_texts(const fs::path& path) {
  std::vector<std::string> texts;
  for (const fs::path& part : path_parts(path)) texts.push_back(path_display(part));
  return texts;
}

TEST(PathPartsTest, SplitsAtEverySeparatorKeepingTheRootAndALeadingDot) {
  struct Case {
    fs::path path;
    std::vector<std::string> parts;
  };
  // the root part is the platform's separator, whichever one was written
  const std::string root(1, static_cast<char>(fs::path::preferred_separator));
  // "r/." ends as {"r"} and ".." stays, since parts are dropped, never resolved. On Windows a
  // drive and its root are separate parts; elsewhere a backslash belongs to the name.
  const Case cases[] = {
      {"", {}},
      {".", {"."}},
      {"..", {".."}},
      {"./app/page.tsx", {".", "app", "page.tsx"}},
      {"app/./x/../page.tsx", {"app", "x", "..", "page.tsx"}},
      {"../up/./a.ts", {"..", "up", "a.ts"}},
      {"/srv//repo/", {root, "srv", "repo"}},
      {"/./a.ts", {root, "a.ts"}},
      {"r/.", {"r"}},
#ifdef _WIN32
      {"a\\b.ts", {"a", "b.ts"}},
      {"C:\\srv\\a.ts", {"C:", "\\", "srv", "a.ts"}},
      {"C:/srv/a.ts", {"C:", "\\", "srv", "a.ts"}},
      {"C:a.ts", {"C:", "a.ts"}},
#else
      {"a\\b.ts", {"a\\b.ts"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(path_display(c.path));
    EXPECT_EQ(part_texts(c.path), c.parts);
  }
}

// Parts compare whole and exactly; what follows keeps its separators as
// stored; a path that does not begin with the root's parts has nothing below it.
TEST(PathPartsTest, ThePathBelowARootAndWhetherOneLiesUnderAnother) {
  struct Case {
    fs::path path;
    fs::path root;
    std::optional<fs::path> below;
  };
  // "./proj/a.ts" is not under "proj" because its first part is ".". An empty root leaves the
  // whole path below it.
  const Case cases[] = {
      {"./src/a.ts", ".", fs::path("src/a.ts")},
      {"/srv/app/src/a.ts", "/srv//app/", fs::path("src/a.ts")},
      {"proj/./src//deep/a.ts", "proj", fs::path("src//deep/a.ts")},
      {"/srv/app/", "/srv/app", fs::path()},
      {"/srv/app", "/srv/app/src", std::nullopt},
      {"/srv/app-old/a.ts", "/srv/app", std::nullopt},
      {"/srv/App/a.ts", "/srv/app", std::nullopt},
      {"srv/app/a.ts", "/srv/app", std::nullopt},
      {"./proj/a.ts", "proj", std::nullopt},
      {"/a.ts", "", fs::path("/a.ts")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(path_display(c.path) + " under " + path_display(c.root));
    const std::optional<fs::path> below = path_below(c.path, c.root);
    ASSERT_EQ(below.has_value(), c.below.has_value());
    if (below) {
      // native() compares the stored text, so "src//deep/a.ts" must keep its doubled separator;
      // path equality, compared part by part, would let it pass.
      EXPECT_EQ(below->native(), c.below->native());
    }
    EXPECT_EQ(lies_under(c.path, c.root), c.below.has_value());
  }
}

}  // namespace
}  // namespace tolvar::base
