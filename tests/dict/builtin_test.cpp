/*
 * Checks the dictionaries embedded in the program against the source tree and against fixed
 * expectations: list order, byte-for-byte text, an ASCII and CR LF layout, the shape of header and
 * entry lines, per-file and overall tallies, a few entries that are easy to misspell, a
 * warning-free load and the compilation of every glob and regex. The expected_files table drives
 * most tests, so adding, removing or editing a dictionary file means updating its name, its place
 * or its count there and the totals below. find_embedded, without_extension and split_lines are
 * small helpers shared by the tests.
 */
#include "dict/builtin.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/model.h"
#include "dict/dictionary.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "dict/reader.h"

namespace tolvar::dict {
namespace {

// One dictionary the build must embed, named by its path under the dictionaries folder.
struct ExpectedFile {
  std::string_view name;
  // Number of entry lines the file holds; its text has this many lines plus the three header
  // lines.
  int entries;
};

// Tree order: the directories in this order, files alphabetical within each.
constexpr ExpectedFile expected_files[] = {
    {"components/html-semantic.yaml", 9}, {"components/ui-patterns.yaml", 22},
    {"files/node.yaml", 18},              {"files/python.yaml", 16},
    {"frameworks/django.yaml", 7},        {"frameworks/express.yaml", 17},
    {"frameworks/fastapi.yaml", 10},      {"frameworks/flask.yaml", 8},
    {"frameworks/laravel.yaml", 16},      {"frameworks/nextjs.yaml", 36},
    {"frameworks/payload.yaml", 9},       {"frameworks/react.yaml", 8},
    {"frameworks/sanity.yaml", 11},       {"frameworks/strapi.yaml", 23},
    {"frameworks/symfony.yaml", 11},      {"frameworks/wordpress.yaml", 16},
    {"naming/python.yaml", 46},           {"naming/suffixes.yaml", 14},
    {"naming/verbs.yaml", 17},            {"routes/web-common.yaml", 25},
};

// Linear search by exact name. It returns nullptr when the name is absent, which every caller
// asserts against before dereferencing.
const EmbeddedDictionary* find_embedded(std::string_view name) {
  for (const EmbeddedDictionary& embedded : builtin_dictionaries()) {
    if (embedded.name == name) return &embedded;
  }
  return nullptr;
}

// Cuts at the last dot, so "frameworks/nextjs.yaml" gives "frameworks/nextjs". A name without a
// dot gives npos, and substr then keeps the whole name.
std::string_view without_extension(std::string_view name) { return name.substr(0, name.rfind('.')); }

// Lines without their CR LF; the caller has checked that every line has one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // For "a\r\nb\r\n" this yields "a" then "b". A trailing CR LF leaves the text empty, so no
    // empty last line is produced.
    size_t end = text.find("\r\n");
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(0, end));
    // The min keeps remove_prefix in range when the last piece has no CR LF and end is the text
    // size.
    text.remove_prefix(std::min(text.size(), end + 2));
  }
  return lines;
}

TEST(BuiltinTest, ListsTheFilesInTreeOrder) {
  std::vector<std::string_view> names;
  for (const EmbeddedDictionary& dictionary : builtin_dictionaries()) names.push_back(dictionary.name);
  std::vector<std::string_view> expected;
  for (const ExpectedFile& file : expected_files) expected.push_back(file.name);
  EXPECT_EQ(names, expected);
}

// Guards the embedding step: a file edited in the tree but not re-embedded, or the reverse, shows
// here.
TEST(BuiltinTest, CarriesTheSourceFilesByteForByte) {
  for (const EmbeddedDictionary& dictionary : builtin_dictionaries()) {
    SCOPED_TRACE(std::string(dictionary.name));
    // Binary mode stops CR LF from being translated on read, so the comparison is of raw bytes.
    std::ifstream in(std::string(TOLVAR_SOURCE_DIR) + "/dictionaries/" + std::string(dictionary.name),
                     std::ios::binary);
    // ASSERT returns from the whole test, so one missing file stops the checks of the files after
    // it.
    ASSERT_TRUE(in) << "no such file in the source tree";
    std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(dictionary.text, on_disk);
  }
}

TEST(BuiltinTest, TextsAreAsciiWithCrLfEndingEveryLine) {
  for (const EmbeddedDictionary& dictionary : builtin_dictionaries()) {
    SCOPED_TRACE(std::string(dictionary.name));
    const std::string_view text = dictionary.text;
    // Two bytes at least, so that substr(size - 2) below is in range.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line must end with CR LF too";
    for (size_t i = 0; i < text.size(); ++i) {
      // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative chars.
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      ASSERT_LT(byte, 0x80u) << "non-ASCII byte at offset " << i;
      // The LF and CR checks together, plus the last-line check, give the precondition split_lines
      // relies on.
      if (byte == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at offset " << i;
      }
      if (byte == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at offset " << i;
      }
    }
  }
}

TEST(BuiltinTest, EachTextHasTheHeaderAndOneLinePerEntry) {
  for (const ExpectedFile& file : expected_files) {
    SCOPED_TRACE(std::string(file.name));
    const EmbeddedDictionary* found = find_embedded(file.name);
    ASSERT_NE(found, nullptr);
    const std::vector<std::string_view> lines = split_lines(found->text);
    // For example, frameworks/nextjs.yaml with 36 entries must split into 39 lines.
    ASSERT_EQ(lines.size(), 3u + static_cast<size_t>(file.entries));
    EXPECT_EQ(lines[0], "name: " + std::string(without_extension(file.name)));
    EXPECT_TRUE(lines[1].starts_with("description: ")) << lines[1];
    EXPECT_EQ(lines[2], "entries:");
    for (size_t i = 3; i < lines.size(); ++i) {
      // Each entry must be a one-line flow mapping that starts with its pattern.
      EXPECT_TRUE(lines[i].starts_with("  - {pattern: ") && lines[i].ends_with("}")) << lines[i];
    }
  }
}

TEST(BuiltinTest, EveryTextReadsToTheExpectedEntries) {
  std::map<std::string_view, int> kinds;
  std::map<std::string_view, int> matches;
  std::map<std::string_view, int> confidences;
  std::set<std::string> labels;
  int entries = 0;
  int notes = 0;
  for (const ExpectedFile& file : expected_files) {
    SCOPED_TRACE(std::string(file.name));
    const EmbeddedDictionary* found = find_embedded(file.name);
    ASSERT_NE(found, nullptr);
    base::Result<Dictionary> dictionary = dictionary_from_yaml(found->text);
    // render_chain prints the whole error chain when a text fails to parse.
    ASSERT_TRUE(dictionary) << base::render_chain(dictionary.error());
    // a name equal to the path leaves the loader's fallback naming unused
    EXPECT_EQ((*dictionary).name, without_extension(file.name));
    EXPECT_TRUE((*dictionary).description.has_value());
    EXPECT_EQ((*dictionary).entries.size(), static_cast<size_t>(file.entries));
    for (const Entry& entry : (*dictionary).entries) {
      ++entries;
      ++kinds[to_string(entry.kind)];
      ++matches[to_string(entry.match)];
      ++confidences[base::to_string(entry.confidence)];
      if (entry.note) ++notes;
      // A set, so a tag used in several files or entries counts once.
      labels.insert(entry.tag);
    }
  }
  // 339 is the sum of the entries column of expected_files; each tally below also sums to 339.
  EXPECT_EQ(entries, 339);
  EXPECT_EQ(kinds, (std::map<std::string_view, int>{{"literal", 202}, {"glob", 55}, {"regex", 82}}));
  EXPECT_EQ(matches, (std::map<std::string_view, int>{{"filename", 103},
                                                      {"symbol-name", 96},
                                                      {"import", 42},
                                                      {"path-segment", 42},
                                                      {"component", 31},
                                                      {"route", 25}}));
  EXPECT_EQ(confidences, (std::map<std::string_view, int>{{"high", 296}, {"medium", 42}, {"low", 1}}));
  EXPECT_EQ(notes, 14);
  // 218 distinct tags among the 339 entries, since many entries share a tag.
  EXPECT_EQ(labels.size(), 218u);
}

// One line per entry, so that a mismatch shows which field differs.
std::string describe(const Entry& entry) {
  // Comparing these strings, rather than Entry values, makes a failure print every field of both
  // sides.
  return "pattern=" + entry.pattern + " kind=" + std::string(to_string(entry.kind)) +
         " match=" + std::string(to_string(entry.match)) + " tag=" + entry.tag +
         " confidence=" + std::string(base::to_string(entry.confidence)) +
         " note=" + (entry.note ? "\"" + *entry.note + "\"" : std::string("none"));
}

// The spellings most easily broken when the files are written or embedded:
// backslashes in single-quoted globs, regex classes, notes, the defaults.
TEST(BuiltinTest, TrickyEntriesReadExactly) {
  struct Case {
    std::string_view file;
    size_t index;  // from 0
    Entry entry;
  };
  // Indexes count from 0. In the C++ literals a doubled backslash is a single backslash of the
  // dictionary text.
  const Case cases[] = {
      {"frameworks/laravel.yaml", 1,
       {"Illuminate\\Database\\Eloquent\\*", PatternKind::Glob, MatchKind::Import, "orm-eloquent",
        base::Confidence::High, std::nullopt}},
      {"frameworks/symfony.yaml", 0,
       {"Symfony\\*", PatternKind::Glob, MatchKind::Import, "framework-symfony", base::Confidence::High,
        std::nullopt}},
      {"frameworks/laravel.yaml", 3,
       {"app", PatternKind::Literal, MatchKind::PathSegment, "laravel-app", base::Confidence::Low, std::nullopt}},
      {"frameworks/react.yaml", 2,
       {"^use[A-Z][A-Za-z0-9]*$", PatternKind::Regex, MatchKind::SymbolName, "react-hook", base::Confidence::High,
        "Custom hook naming convention."}},
      {"frameworks/strapi.yaml", 21,
       {"^beforeFind.*$", PatternKind::Regex, MatchKind::SymbolName, "lifecycle-hook", base::Confidence::High,
        std::nullopt}},
      {"files/node.yaml", 17,
       {"*.d.ts", PatternKind::Glob, MatchKind::Filename, "type-declaration", base::Confidence::High,
        std::nullopt}},
      {"routes/web-common.yaml", 0,
       {"/", PatternKind::Literal, MatchKind::Route, "home-page", base::Confidence::High, std::nullopt}},
      {"naming/python.yaml", 32,
       {"__init__", PatternKind::Literal, MatchKind::SymbolName, "constructor", base::Confidence::High,
        std::nullopt}},
  };
  for (const Case& c : cases) {
    // The trace shows the entry number counted from 1.
    SCOPED_TRACE(std::string(c.file) + " #" + std::to_string(c.index + 1));
    const EmbeddedDictionary* found = find_embedded(c.file);
    ASSERT_NE(found, nullptr);
    base::Result<Dictionary> dictionary = dictionary_from_yaml(found->text);
    ASSERT_TRUE(dictionary) << base::render_chain(dictionary.error());
    // Guards the index before entries is subscripted.
    ASSERT_LT(c.index, (*dictionary).entries.size());
    EXPECT_EQ(describe((*dictionary).entries[c.index]), describe(c.entry));
  }
}

TEST(BuiltinTest, LoadsAllTwentyInOrderWithoutWarnings) {
  std::vector<std::string> warnings;
  // Any warning the loader reports is collected, and the test expects none.
  const DictionarySet set = load_embedded_dictionaries(
      builtin_dictionaries(), [&warnings](std::string_view line) { warnings.emplace_back(line); });
  EXPECT_EQ(warnings, std::vector<std::string>{});
  std::vector<std::string> names;
  for (const Dictionary& dictionary : set) names.push_back(dictionary.name);
  std::vector<std::string> expected;
  for (const ExpectedFile& file : expected_files) expected.emplace_back(without_extension(file.name));
  EXPECT_EQ(names, expected);
}

// A built-in pattern that does not compile would never match, silently.
TEST(BuiltinTest, EveryGlobAndRegexCompiles) {
  // Warnings are dropped here; the test above checks for them.
  const DictionaryMatcher matcher(load_embedded_dictionaries(builtin_dictionaries(), [](std::string_view) {}));
  // Keeps the loop below from passing with nothing to check.
  ASSERT_FALSE(matcher.entries().empty());
  for (const CompiledEntry& entry : matcher.entries()) {
    // Literal entries are compared as text and have no regex to check.
    if (entry.kind == PatternKind::Literal) continue;
    SCOPED_TRACE(entry.dict + ": " + entry.pattern);
    // The matcher leaves regex null for a pattern it cannot compile, as a broken regex in the
    // matcher tests shows.
    EXPECT_NE(entry.regex, nullptr);
  }
}

}  // namespace
}  // namespace tolvar::dict
