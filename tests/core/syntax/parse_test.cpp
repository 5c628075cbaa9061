#include "core/syntax/parse.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

TEST(ParseTest, LanguageFromExtension) {
  struct Case {
    const char* path;
    std::optional<base::Language> language;
  };
  const Case cases[] = {
      {"Button.TSX", base::Language::Tsx},
      {"src/index.d.ts", base::Language::Typescript},
      {"module.MJS", base::Language::Javascript},
      {"a.cjs", base::Language::Javascript},
      {"App.jsx", base::Language::Jsx},
      {"stubs.pyi", base::Language::Python},
      {"view.phtml", base::Language::Php},
      {"old.php3", base::Language::Php},
      {".ts", std::nullopt},
      {"Makefile", std::nullopt},
      {"name.", std::nullopt},
      {"a.php7", std::nullopt},
      {"a.mts", std::nullopt},
      {"a.cts", std::nullopt},
      {"a.vue", std::nullopt},
      {"dir/..", std::nullopt},
      {"a.t\xC3\xA9", std::nullopt},
      {"dir.ts/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(language_from_path(c.path), c.language);
  }
}

TEST(ParseTest, RefusesGrammarsOfOtherVersions) {
  EXPECT_FALSE(check_language_version(13));
  EXPECT_FALSE(check_language_version(14));
  const std::optional<core::ScanError> error = check_language_version(15);
  ASSERT_TRUE(error);
  EXPECT_EQ(core::display(*error),
            "tree-sitter language load failed: Incompatible language version 15. Expected minimum 13, maximum 14");
  EXPECT_TRUE(check_language_version(12));
}

TEST(ParseTest, EveryGrammarLoads) {
  for (base::Language language : {base::Language::Typescript, base::Language::Tsx, base::Language::Javascript, base::Language::Jsx,
                            base::Language::Python, base::Language::Php}) {
    SCOPED_TRACE(std::string(base::to_string(language)));
    EXPECT_TRUE(make_parser(language));
  }
}

TEST(ParseTest, TimeLimitGrowsWithTheText) {
  using std::chrono::microseconds;
  struct Case {
    ParseBudget budget;
    std::size_t bytes;
    microseconds expected;
  };
  const Case cases[] = {
      {{}, 0, std::chrono::seconds(10)},
      {{}, 1 << 20, std::chrono::seconds(15)},
      {{}, (2 << 20) + (1 << 19), microseconds(22'500'000)},
      {{microseconds(0), microseconds(0)}, 100, microseconds(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(parse_time_limit(c.budget, c.bytes), c.expected);
  }
}

TEST(ParseTest, AParseOutOfTimeGivesNoTreeAndLeavesTheParserReady) {
  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Javascript);
  ASSERT_TRUE(parser);
  // adjacent quotes send the library's error recovery into a stall of seconds
  const std::string stall = "x = " + std::string(20'000, '\'') + "\n";
  const ParseBudget tiny{std::chrono::milliseconds(1), std::chrono::microseconds(0)};
  EXPECT_EQ(parse_text(parser->get(), stall, tiny), nullptr);

  // the next text is parsed from its start, not as the rest of the stopped one
  const std::string text = "let a = 1;\n";
  const TreeHandle tree = parse_text(parser->get(), text);
  ASSERT_NE(tree, nullptr);
  const TSNode root = ts_tree_root_node(tree.get());
  EXPECT_FALSE(ts_node_has_error(root));
  EXPECT_EQ(ts_node_end_byte(root), text.size());
}

}  // namespace tolvar::core
