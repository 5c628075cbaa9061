#include "core/syntax/parse.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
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

// The tree as the library prints it, every node and its range.
std::string tree_string(const TreeHandle& tree) {
  const std::unique_ptr<char, decltype(&std::free)> printed(ts_node_string(ts_tree_root_node(tree.get())), &std::free);
  return printed.get();
}

// A thread clock that moves on by `step` at each read, counting its reads.
struct TestClock {
  std::chrono::nanoseconds step{0};
  int reads = 0;
  ThreadClock clock() {
    return [this]() -> std::optional<std::chrono::nanoseconds> { return step * reads++; };
  }
};

// A paused or starved parse sees the wall clock pass while its thread uses
// little processor time. Here the budget is 1 µs and the thread's clock never
// moves: the library's own limit, which counts the wall clock, falls at each
// of its checks, and each time the parse goes on from where it stopped, to
// the tree an uninterrupted parse gives.
TEST(ParseTest, AParseTheWallClockStopsGoesOnWhileItsThreadHasTimeLeft) {
  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Javascript);
  ASSERT_TRUE(parser);
  // arrow parameters and JSX keep several readings alive at once, and the
  // broken lines send the parse through its error recovery
  std::string text;
  for (int i = 0; i < 150; ++i) {
    const std::string n = std::to_string(i);
    text += "const f" + n + " = (a, b = " + n + ") => a / b / 2, r" + n + " = /ab+c/g.test(s) ? <A x={a}>{b}</A> : y;\n";
    text += "class C" + n + " extends B { #p = 1; static async *m() { yield* await h?.(x ?? (y, z)); } }\n";
    if (i % 50 == 7) text += "let = ;\nif (a {\n";
  }
  const TreeHandle whole = parse_text(parser->get(), text);
  ASSERT_NE(whole, nullptr);

  const ParseBudget budget{std::chrono::microseconds(1), std::chrono::microseconds(0)};
  TestClock paused;
  const TreeHandle resumed = parse_text(parser->get(), text, budget, paused.clock());
  ASSERT_NE(resumed, nullptr);
  // a read at the start, then one at each stop
  EXPECT_GT(paused.reads, 10);
  EXPECT_EQ(ts_parser_timeout_micros(parser->get()), 1u);
  EXPECT_EQ(tree_string(resumed), tree_string(whole));
}

// The budget is counted on the thread's clock: a parse that has used it is
// stopped, the last call given only what was left. One that cannot tell what
// it used stops where the wall clock says, as does one that gives up before
// its limit for any other reason (here a cancellation, which a resume would
// not lift).
TEST(ParseTest, AParseStopsOnceItsThreadHasUsedItsBudget) {
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Javascript);
  ASSERT_TRUE(parser);
  const std::string stall = "x = " + std::string(20'000, '\'') + "\n";
  const ParseBudget budget{milliseconds(30), microseconds(0)};

  TestClock busy{.step = milliseconds(20)};
  EXPECT_EQ(parse_text(parser->get(), stall, budget, busy.clock()), nullptr);
  EXPECT_EQ(busy.reads, 3);
  EXPECT_EQ(ts_parser_timeout_micros(parser->get()), 10'000u);

  const ThreadClock unknown = [] { return std::optional<std::chrono::nanoseconds>(); };
  EXPECT_EQ(parse_text(parser->get(), stall, budget, unknown), nullptr);

  TestClock stopped;
  const std::size_t cancel = 1;
  ts_parser_set_cancellation_flag(parser->get(), &cancel);
  EXPECT_EQ(parse_text(parser->get(), stall, {}, stopped.clock()), nullptr);
  ts_parser_set_cancellation_flag(parser->get(), nullptr);
  EXPECT_EQ(stopped.reads, 1);

  // none of them leaves a parse pending for the next text
  const std::string text = "let a = 1;\n";
  const TreeHandle tree = parse_text(parser->get(), text);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(tree.get())), text.size());
}

}  // namespace tolvar::core
