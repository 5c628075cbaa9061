/*
 * Table test for closest_name, which takes a mistyped word and a list of valid names and returns
 * the name close enough to suggest, or nothing. The cases cover swapped, dropped and changed
 * letters, upper-case input, a prefix of a longer name, and words far from every name, including
 * the empty and the one-letter word.
 */
#include "cli/suggest.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

TEST(SuggestTest, PointsAtTheClosestNameOnlyWhenOneIsClose) {
  constexpr std::array<std::string_view, 5> subcommands = {"scan", "watch", "init", "mcp", "help"};
  constexpr std::array<std::string_view, 2> splits = {"auto", "never"};
  constexpr std::array<std::string_view, 2> formats = {"markdown", "json"};
  struct Case {
    std::string word;
    // The span views one of the constexpr arrays; closest is nullopt where no suggestion is
    // expected.
    std::span<const std::string_view> names;
    std::optional<std::string_view> closest;
  };
  const Case cases[] = {
      {"scam", subcommands, "scan"},
      {"sacn", subcommands, "scan"},
      {"sca", subcommands, "scan"},
      {"SCAN", subcommands, "scan"},
      {"wach", subcommands, "watch"},
      {"inti", subcommands, "init"},
      {"hlep", subcommands, "help"},
      {"frobnicate", subcommands, std::nullopt},
      {"x", subcommands, std::nullopt},
      {"", subcommands, std::nullopt},
      {"nevr", splits, "never"},
      {"atuo", splits, "auto"},
      {"sometimes", splits, std::nullopt},
      {"JSON", formats, "json"},
      {"mark", formats, "markdown"},
      {"yaml", formats, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(closest_name(c.word, c.names), c.closest);
  }
}

}  // namespace
}  // namespace tolvar::cli
