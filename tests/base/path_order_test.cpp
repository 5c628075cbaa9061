/*
 * Checks how path_less and sort_by_path order paths. Paths compare part by part, so a separator
 * never weighs as a character. Names compare by their UTF-8 bytes, and equal paths keep their
 * input order when sorted.
 */
#include "base/path_order.h"

#include <gtest/gtest.h>

namespace tolvar::base {

TEST(PathOrderTest, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool a_first;
  };
  // "a/b" sorts before "a-b" because "a" is shorter than "a-b", although '/' is above '-' as a
  // byte. "a//b" and "a/b" are neither before the other, nor are "/r/p/x" and "/r/p/x/". "B.ts"
  // leads "a.ts" since upper-case bytes are lower.
  const Case cases[] = {
      {"a/b", "a-b", true},     {"a", "a/b", true},      {"b", "a/z", false},   {"B.ts", "a.ts", true},
      {"./x/a.ts", "./x-y.ts", true}, {"./x-y.ts", "./x.ts", true}, {"a//b", "a/b", false},
      {"a/b", "a//b", false},   {"/a", "a", true},
      // long shared beginnings, as the files of one project have
      {"/r/p/a-b/c", "/r/p/a/b", false}, {"/r/p/a/b", "/r/p/a-b/c", true}, {"/r/p/ab", "/r/p/a/b", false},
      {"/r/p//x/y", "/r/p/x/z", true},   {"/r/p/x/z", "/r/p//x/y", false}, {"/r/p/x", "/r/p/x", false},
      {"/r/p/x", "/r/p/x/", false},      {"/r/p/x", "/r/p/x/y", true},     {"/r/p/x/y", "/r/p/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(path_less(c.a, c.b), c.a_first);
  }
}

// Names compare as UTF-8 bytes everywhere, so a list sorts the same on every
// platform; UTF-16 units alone would put U+FF21 after U+1F600.
TEST(PathOrderTest, NamesCompareInTheOrderOfTheirUtf8Bytes) {
  struct Case {
    const char8_t* a;
    const char8_t* b;
  };
  const Case cases[] = {
      {u8"\uFF21.ts", u8"\U0001F600.ts"}, {u8"z.ts", u8"\u00E9.ts"}, {u8"\u00E9.ts", u8"\u65E5.ts"},
      {u8"\U0001F600", u8"\U0001F600.ts"}, {u8"d/\uFF21", u8"d/\U0001F600"},
  };
  for (const Case& c : cases) {
    const std::filesystem::path a(c.a);
    const std::filesystem::path b(c.b);
    // The cast streams the u8 text as bytes, because streaming a char8_t pointer does not compile
    // in C++20.
    EXPECT_TRUE(path_less(a, b)) << reinterpret_cast<const char*>(c.a);
    EXPECT_FALSE(path_less(b, a)) << reinterpret_cast<const char*>(c.b);
  }
}

TEST(PathOrderTest, SortIsStable) {
  struct Item {
    std::filesystem::path path;
    int tag;
  };
  std::vector<Item> items{{"x.ts", 1}, {"x/a.ts", 2}, {"x.ts", 3}, {"x-y.ts", 4}};
  sort_by_path(items);
  std::vector<int> order;
  for (const Item& item : items) order.push_back(item.tag);
  // Tag 2 leads because its first part "x" is shorter than "x-y.ts" and "x.ts". Tag 4 leads 1
  // because '-' is below '.', and the two "x.ts" keep 1 before 3.
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
}

}  // namespace tolvar::base
