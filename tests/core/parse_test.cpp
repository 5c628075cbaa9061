/*
 * Tests language detection from file names, line counting, the accepted grammar version range,
 * that every grammar loads, and parsing single files through a Scanner that keeps one parser per
 * language.
 */
#include "core/parse.h"

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

TEST(ParseTest, LanguageFromExtension) {
  struct Case {
    const char* path;
    std::optional<Language> language;
  };
  // Extensions match with any case, and .d.ts still maps to Typescript. No language comes from a
  // name that is only an extension, a trailing dot, a trailing slash, a parent-directory entry, or
  // extensions such as .php7, .mts, .cts and .vue.
  const Case cases[] = {
      {"Button.TSX", Language::Tsx},
      {"src/index.d.ts", Language::Typescript},
      {"module.MJS", Language::Javascript},
      {"a.cjs", Language::Javascript},
      {"App.jsx", Language::Jsx},
      {"stubs.pyi", Language::Python},
      {"view.phtml", Language::Php},
      {"old.php3", Language::Php},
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

TEST(ParseTest, CountsLines) {
  struct Case {
    const char* text;
    std::uint64_t lines;
  };
  // \r\n counts as one break, a lone \r as none, and an unterminated last line still counts.
  const Case cases[] = {{"", 0},      {"\n", 1},        {"a", 1},   {"a\n", 1},  {"a\r\n", 1},
                        {"a\r\nb\r\n", 2}, {"\n\n", 2}, {"a\nb", 2}, {"a\rb", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(count_lines(c.text), c.lines);
  }
}

TEST(ParseTest, RefusesGrammarsOfOtherVersions) {
  // An error comes back only for versions outside 13 to 14: 13 and 14 give none, 12 and 15 give
  // one, and its message names both bounds.
  EXPECT_FALSE(check_language_version(13));
  EXPECT_FALSE(check_language_version(14));
  const std::optional<ScanError> error = check_language_version(15);
  ASSERT_TRUE(error);
  EXPECT_EQ(display(*error),
            "tree-sitter language load failed: Incompatible language version 15. Expected minimum 13, maximum 14");
  EXPECT_TRUE(check_language_version(12));
}

TEST(ParseTest, EveryGrammarLoads) {
  for (Language language : {Language::Typescript, Language::Tsx, Language::Javascript, Language::Jsx,
                            Language::Python, Language::Php}) {
    SCOPED_TRACE(std::string(to_string(language)));
    // make_parser must succeed for each of the six languages.
    EXPECT_TRUE(make_parser(language));
  }
}

TEST(ParseTest, ParsersAreCachedPerLanguage) {
  testing::TempProject project({{"a.js", "f()\n"}, {"b.jsx", "<A/>\n"}, {"c.js", "g()\n"}});
  Scanner scanner;
  ASSERT_TRUE(parse_source_file(scanner, project.path("a.js"), Language::Javascript, project.root()));
  ASSERT_TRUE(parse_source_file(scanner, project.path("b.jsx"), Language::Jsx, project.root()));
  ASSERT_TRUE(parse_source_file(scanner, project.path("c.js"), Language::Javascript, project.root()));
  // c.js reuses a.js's JavaScript parser, so the count is two.
  EXPECT_EQ(scanner.cached_parser_count(), 2u);
}

TEST(ParseTest, BrokenSyntaxStillGivesARecord) {
  testing::TempProject project({{"bad.ts", "function ( {{{\n"}});
  Scanner scanner;
  Result<FileRecord, ScanError> record =
      parse_source_file(scanner, project.path("bad.ts"), Language::Typescript, project.root());
  ASSERT_TRUE(record);
  EXPECT_EQ(record->line_count, 1u);
  EXPECT_EQ(record->path, project.path("bad.ts"));
}

TEST(ParseTest, AByteOrderMarkStaysPartOfTheText) {
  testing::TempProject project({{"bom.py", "\xEF\xBB\xBF" "def f():\n    pass\n"}});
  Scanner scanner;
  Result<FileRecord, ScanError> record =
      parse_source_file(scanner, project.path("bom.py"), Language::Python, project.root());
  ASSERT_TRUE(record);
  ASSERT_EQ(record->symbols.size(), 1u);
  // columns count bytes, so the three bytes of the mark come before the definition
  EXPECT_EQ(record->symbols[0].column, 4u);
  // The text holds two line feeds, so two lines; the mark adds none.
  EXPECT_EQ(record->line_count, 2u);
}

TEST(ParseTest, InvalidUtf8IsAnIoError) {
  testing::TempProject project({{"bad.py", "x = '\xFF'\n"}});
  Scanner scanner;
  Result<FileRecord, ScanError> record =
      parse_source_file(scanner, project.path("bad.py"), Language::Python, project.root());
  ASSERT_FALSE(record);
  EXPECT_EQ(display(record.error()),
            "io error at " + project.path("bad.py").string() + ": stream did not contain valid UTF-8");
  // The read fails on the bad byte before any parser is created.
  EXPECT_EQ(scanner.cached_parser_count(), 0u);
}

}  // namespace tolvar::core
