/*
 * Tests how one source file is read into a record. It covers line counting on short and long
 * texts, one cached parser per language, a record even for broken syntax, byte columns behind a
 * leading byte order mark, and an I/O error for invalid UTF-8.
 */
#include "core/extract/source_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

namespace {

// One file read whole, as the scanner reads a file within its size limit.
base::Result<base::FileRecord, core::ScanError> parse_source_file(ParserCache& parsers, const std::filesystem::path& path,
                                                                  base::Language language,
                                                                  const std::filesystem::path& root) {
  base::TextReader reader;
  // The largest uintmax_t as size limit lets any file through, so an empty optional is unexpected:
  // the test is marked failed and an error is returned rather than reading an empty optional.
  base::Result<std::optional<base::FileRecord>, core::ScanError> record = parse_source_file_within(
      parsers, reader, path, language, root, std::numeric_limits<std::uintmax_t>::max(), base::LinkUse::Follow);
  if (!record) return base::fail(record.error());
  EXPECT_TRUE(*record);
  if (!*record) return base::fail(core::other_error("not read"));
  return std::move(**record);
}

}  // namespace

TEST(SourceFileTest, CountsLines) {
  struct Case {
    const char* text;
    std::uint64_t lines;
  };
  // \r\n ends one line, a lone \r ends none, and text after the last line feed counts as a line of
  // its own.
  const Case cases[] = {{"", 0},      {"\n", 1},        {"a", 1},   {"a\n", 1},  {"a\r\n", 1},
                        {"a\r\nb\r\n", 2}, {"\n\n", 2}, {"a\nb", 2}, {"a\rb", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(count_lines(c.text), c.lines);
  }
}

// Long texts are counted in blocks: every length around a block's edges, a
// text of nothing but line feeds, and one whose last line has none.
TEST(SourceFileTest, CountsLinesOfLongTexts) {
  for (const std::size_t length : {239u, 240u, 241u, 479u, 480u, 481u, 5000u}) {
    for (const std::size_t every : {1u, 7u, 300u}) {
      std::string text(length, 'x');
      // Feeds go at indices every - 1, 2·every - 1 and so on. For 241 bytes and every 7 that gives
      // 34 feeds with 'x' last, so 35 lines are expected. Lengths under 300 with every 300 get no
      // feed and count as one line.
      for (std::size_t i = every - 1; i < length; i += every) text[i] = '\n';
      const auto feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
      SCOPED_TRACE(std::to_string(length) + " bytes, a line feed every " + std::to_string(every));
      EXPECT_EQ(count_lines(text), text.back() == '\n' ? feeds : feeds + 1);
    }
  }
}

TEST(SourceFileTest, ParsersAreCachedPerLanguage) {
  testing::TempProject project({{"a.js", "f()\n"}, {"b.jsx", "<A/>\n"}, {"c.js", "g()\n"}});
  ParserCache parsers;
  ASSERT_TRUE(parse_source_file(parsers, project.path("a.js"), base::Language::Javascript, project.root()));
  ASSERT_TRUE(parse_source_file(parsers, project.path("b.jsx"), base::Language::Jsx, project.root()));
  ASSERT_TRUE(parse_source_file(parsers, project.path("c.js"), base::Language::Javascript, project.root()));
  // c.js reuses the JavaScript parser made for a.js, so two languages leave two parsers.
  EXPECT_EQ(parsers.size(), 2u);
}

TEST(SourceFileTest, BrokenSyntaxStillGivesARecord) {
  testing::TempProject project({{"bad.ts", "function ( {{{\n"}});
  ParserCache parsers;
  base::Result<base::FileRecord, core::ScanError> record =
      parse_source_file(parsers, project.path("bad.ts"), base::Language::Typescript, project.root());
  ASSERT_TRUE(record);
  // The broken text ends in one line feed, so it counts one line.
  EXPECT_EQ(record->line_count, 1u);
  EXPECT_EQ(record->path, project.path("bad.ts"));
}

TEST(SourceFileTest, AByteOrderMarkStaysPartOfTheText) {
  testing::TempProject project({{"bom.py", "\xEF\xBB\xBF" "def f():\n    pass\n"}});
  ParserCache parsers;
  base::Result<base::FileRecord, core::ScanError> record =
      parse_source_file(parsers, project.path("bom.py"), base::Language::Python, project.root());
  ASSERT_TRUE(record);
  ASSERT_EQ(record->symbols.size(), 1u);
  // columns count bytes, so the three bytes of the mark come before the definition
  EXPECT_EQ(record->symbols[0].column, 4u);
  EXPECT_EQ(record->line_count, 2u);
}

TEST(SourceFileTest, InvalidUtf8IsAnIoError) {
  testing::TempProject project({{"bad.py", "x = '\xFF'\n"}});
  ParserCache parsers;
  base::Result<base::FileRecord, core::ScanError> record =
      parse_source_file(parsers, project.path("bad.py"), base::Language::Python, project.root());
  ASSERT_FALSE(record);
  EXPECT_EQ(core::display(record.error()),
            "io error at " + project.path("bad.py").string() + ": stream did not contain valid UTF-8");
  // Reading fails before any parser is made, so the cache stays empty.
  EXPECT_EQ(parsers.size(), 0u);
}

}  // namespace tolvar::core
