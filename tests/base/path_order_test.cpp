#include "base/path_order.h"

#include <gtest/gtest.h>

namespace tolvar::core {

TEST(PathOrderTest, ComparesComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool a_first;
  };
  const Case cases[] = {
      {"a/b", "a-b", true},     {"a", "a/b", true},      {"b", "a/z", false},   {"B.ts", "a.ts", true},
      {"./x/a.ts", "./x-y.ts", true}, {"./x-y.ts", "./x.ts", true}, {"a//b", "a/b", false},
      {"a/b", "a//b", false},   {"/a", "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(path_less(c.a, c.b), c.a_first);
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
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
}

}  // namespace tolvar::core
