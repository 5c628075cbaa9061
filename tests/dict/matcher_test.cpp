/*
 * Tests DictionaryMatcher and the tagging built on it: the match rules of each pattern kind, the
 * glob-to-regex translation, the order and kind filtering of hits, dedupe_tags, and the tagging of
 * file names, path segments, imports, symbol names and components in scanned files through
 * testing::tag_files. The tagging cases show that file-level tags follow a fixed order: the
 * scanner's own tags, then file-name hits, then path-segment hits in path order, then import hits,
 * with repeated labels dropped. dict_tag builds the Tag a dictionary hit is expected to produce,
 * and labels reduces a tag list to its labels for compact comparison.
 */
#include "dict/matcher.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "core/scanner/scanner.h"
#include "support/dict_entry.h"
#include "support/platform.h"
#include "support/tag_files.h"
#include "support/temp_project.h"

namespace tolvar::dict {

namespace {

namespace fs = std::filesystem;

using testing::entry;

// The expected tag names the dictionary and pattern that produced it; confidence defaults to High,
// as most test entries use.
base::Tag dict_tag(std::string label, std::string dict, std::string pattern,
                   base::Confidence confidence = base::Confidence::High) {
  return base::Tag{std::move(label), base::DictionarySource{std::move(dict), std::move(pattern)}, confidence};
}

std::vector<std::string> labels(const std::vector<base::Tag>& tags) {
  std::vector<std::string> out;
  for (const base::Tag& tag : tags) out.push_back(tag.label);
  return out;
}

}  // namespace

// Each case gets its own single-entry matcher, so a hit can only come from the pattern under test.
TEST(MatcherTest, DecidesEachPatternKindByItsRules) {
  struct Case {
    const char* pattern;
    PatternKind kind;
    const char* text;
    bool hit;
  };
  using PK = PatternKind;
  const Case cases[] = {
      // literal: whole text, ASCII case folded only, no wildcards
      {"page.tsx", PK::Literal, "Page.TSX", true},
      {"page.tsx", PK::Literal, "page.tsx ", false},
      {"page.tsx", PK::Literal, "apage.tsx", false},
      {"straße", PK::Literal, "STRAßE", true},
      {"é", PK::Literal, "É", false},
      {"a*", PK::Literal, "abc", false},
      {"a*", PK::Literal, "A*", true},
      // glob: whole text, case-sensitive, * across separators, ? one character
      {"next/*", PK::Glob, "next/font/google", true},
      {"next/*", PK::Glob, "next", false},
      {"next/*", PK::Glob, "xnext/a", false},
      {"Illuminate\\*", PK::Glob, "Illuminate\\Support\\Facades\\Route", true},
      {"Illuminate\\*", PK::Glob, "illuminate\\Support", false},
      {"*header*", PK::Glob, "Header", false},
      {"*header*", PK::Glob, "pageheader", true},
      {"*", PK::Glob, "a\\b/c", true},
      {"*", PK::Glob, "a\nb", false},
      {"**", PK::Glob, "", true},
      {"?.js", PK::Glob, "a.js", true},
      {"?.js", PK::Glob, "é.js", true},
      {"?.js", PK::Glob, "ab.js", false},
      {"a.b", PK::Glob, "axb", false},
      {"[ab]", PK::Glob, "[ab]", true},
      {"[ab]", PK::Glob, "a", false},
      {"{a,b}", PK::Glob, "{a,b}", true},
      {"(x)+$^|.", PK::Glob, "(x)+$^|.", true},
      // regex: searched anywhere, anchored only where it says so
      {"^GET$", PK::Regex, "GET", true},
      {"^GET$", PK::Regex, "GETTER", false},
      {"_handler$", PK::Regex, "request_handler", true},
      {"^handle_.*", PK::Regex, "handle_request_handler", true},
      {"^use[A-Z]", PK::Regex, "useAuth", true},
      {"^use[A-Z]", PK::Regex, "user", false},
      {"^a.c$", PK::Regex, "aéc", true},
      {"^a$", PK::Regex, "a\nb", false},
      {"(unclosed", PK::Regex, "(unclosed", false},
      {"[z-a]", PK::Regex, "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    DictionarySet set = {{"d", std::nullopt, {entry(c.pattern, c.kind, MatchKind::Filename, "t")}}};
    const DictionaryMatcher matcher(std::move(set));
    // Exactly one hit or none, since the set has one entry.
    EXPECT_EQ(matcher.match_text(MatchKind::Filename, c.text).size(), c.hit ? 1u : 0u);
  }
}

TEST(MatcherTest, TranslatesGlobsEscapingTheTwelveSpecials) {
  EXPECT_EQ(glob_to_regex("next/*"), "^next/.*$");
  EXPECT_EQ(glob_to_regex("Illuminate\\*"), "^Illuminate\\\\.*$");
  EXPECT_EQ(glob_to_regex("$()+.[\\]^{|}"), "^\\$\\(\\)\\+\\.\\[\\\\\\]\\^\\{\\|\\}$");
  EXPECT_EQ(glob_to_regex("a?-_@ é/"), "^a.-_@ é/$");
}

// Hits for Filename come in entry order across dictionaries. Import and route entries are ignored,
// the broken regex never hits, and the same label from two dictionaries is returned twice, since
// removing duplicates is left to dedupe_tags.
TEST(MatcherTest, ReturnsEveryHitInEntryOrderForItsKindOnly) {
  DictionarySet set = {
      {"first", std::nullopt,
       {entry("server.js", PatternKind::Literal, MatchKind::Filename, "server-entrypoint"),
        entry("server.js", PatternKind::Literal, MatchKind::Import, "not-a-filename"),
        entry("*.js", PatternKind::Glob, MatchKind::Filename, "javascript", base::Confidence::Low),
        entry("server.js", PatternKind::Literal, MatchKind::Route, "route")}},
      {"second", std::nullopt,
       {entry("server.js", PatternKind::Literal, MatchKind::Filename, "server-entrypoint", base::Confidence::Medium),
        entry("(", PatternKind::Regex, MatchKind::Filename, "broken")}},
  };
  const DictionaryMatcher matcher(std::move(set));
  // entries() holds every entry, whatever its kind and even if it does not compile.
  ASSERT_EQ(matcher.entries().size(), 6u);
  EXPECT_EQ(matcher.entries()[5].regex, nullptr);
  EXPECT_EQ(matcher.match_text(MatchKind::Filename, "server.js"),
            (std::vector<base::Tag>{dict_tag("server-entrypoint", "first", "server.js"),
                                    dict_tag("javascript", "first", "*.js", base::Confidence::Low),
                                    dict_tag("server-entrypoint", "second", "server.js", base::Confidence::Medium)}));
}

// Duplicates are judged by exact label, so "A" stays. The first tag keeps its own confidence (Low
// here, not the later High), and the order of the survivors is kept.
TEST(MatcherTest, DedupeKeepsTheFirstTagOfEachLabel) {
  std::vector<base::Tag> tags = {
      dict_tag("a", "d", "p1", base::Confidence::Low), dict_tag("b", "d", "p2"),
      dict_tag("a", "d", "p3", base::Confidence::High), dict_tag("A", "d", "p4")};
  dedupe_tags(tags);
  EXPECT_EQ(tags, (std::vector<base::Tag>{dict_tag("a", "d", "p1", base::Confidence::Low), dict_tag("b", "d", "p2"),
                                          dict_tag("A", "d", "p4")}));

  // a long list, as a dictionary of many entries that all hit gives one
  std::vector<base::Tag> many;
  std::vector<base::Tag> firsts;
  for (int i = 0; i < 1000; ++i) {
    // With i % 300, the first 300 tags carry distinct labels and the other 700 repeat them, so
    // only the first 300 survive.
    many.push_back(dict_tag("l" + std::to_string(i % 300), "d", "p" + std::to_string(i)));
    if (i < 300) firsts.push_back(many.back());
  }
  dedupe_tags(many);
  EXPECT_EQ(many, firsts);
}

// A part of a path that is not valid Unicode offers no text to match, not
// even a repaired one; the other parts still do.
TEST(MatcherTest, APathPartThatIsNotUnicodeIsPassedOver) {
  base::ScanResult scan;
  base::FileRecord file;
  file.path = testing::path_with_non_unicode("bad", "/ok/a.ts");
  scan.files.push_back(file);
  DictionarySet set = {{"d", std::nullopt,
                        {entry("^bad", PatternKind::Regex, MatchKind::PathSegment, "bad-part"),
                         entry("ok", PatternKind::Literal, MatchKind::PathSegment, "ok-part")}}};
  // The "^bad" regex does not hit, since the part that starts with "bad" offers no text at all.
  testing::tag_files(DictionaryMatcher(std::move(set)), scan);
  EXPECT_EQ(labels(scan.files[0].semantic_tags), std::vector<std::string>{"ok-part"});
}

TEST(MatcherTest, TagsFilesAndSymbolsOfAScannedProject) {
  testing::TempProject project({
      {"app/page.tsx",
       "import Link from 'next/link';\n"
       "export default function MainNavbar() { return <nav><Link href='/'>x</Link></nav>; }\n"
       "export function useAuth() { return 1; }\n"
       "export function handle_request_handler() { return 2; }\n"
       "export const Header = () => <header />;\n"},
  });
  core::Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> scan = core::scan_project(scanner, project.root() / ".");
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->files.size(), 1u);
  base::FileRecord& file = scan->files[0];
  // the scanner's own tag of the label must survive a dictionary tag of it
  ASSERT_FALSE(file.semantic_tags.empty());
  const base::Tag scanner_tag = file.semantic_tags[0];
  const std::vector<std::string> before = labels(file.semantic_tags);

  DictionarySet set = {
      {"frameworks/laravel", std::nullopt,
       {entry("app", PatternKind::Literal, MatchKind::PathSegment, "laravel-app", base::Confidence::Low)}},
      {"frameworks/nextjs", std::nullopt,
       {entry("page.tsx", PatternKind::Literal, MatchKind::Filename, "nextjs-route-page"),
        entry("app", PatternKind::Literal, MatchKind::PathSegment, "nextjs-app-router"),
        entry("next/*", PatternKind::Glob, MatchKind::Import, "framework-nextjs"),
        entry(".*", PatternKind::Regex, MatchKind::Import, scanner_tag.label),
        entry("*", PatternKind::Glob, MatchKind::Route, "route-entries-are-never-used")}},
      {"frameworks/react", std::nullopt,
       {entry("app", PatternKind::Literal, MatchKind::PathSegment, "nextjs-app-router", base::Confidence::Medium),
        entry("^use[A-Z]", PatternKind::Regex, MatchKind::SymbolName, "react-hook")}},
      {"naming/verbs", std::nullopt,
       {entry("^handle_.*", PatternKind::Regex, MatchKind::SymbolName, "handler"),
        entry(".*_handler$", PatternKind::Regex, MatchKind::SymbolName, "handler"),
        entry("*navbar*", PatternKind::Glob, MatchKind::Component, "navigation"),
        entry("*Navbar*", PatternKind::Glob, MatchKind::Component, "navigation"),
        entry("header", PatternKind::Literal, MatchKind::Component, "page-header"),
        entry("useauth", PatternKind::Literal, MatchKind::Component, "never-a-component")}},
  };
  // The route glob "*" never tags, and react's Medium "nextjs-app-router" is dropped because
  // nextjs's High one comes first.
  const DictionaryMatcher matcher(std::move(set));
  testing::tag_files(matcher, *scan);

  std::vector<std::string> expected = before;
  // File-level hits follow the scanner's tags in the order file name, path segments and imports,
  // not in the order of the dictionaries.
  for (const char* label : {"nextjs-route-page", "laravel-app", "nextjs-app-router", "framework-nextjs"}) {
    expected.push_back(label);
  }
  EXPECT_EQ(labels(file.semantic_tags), expected);
  EXPECT_EQ(file.semantic_tags[0], scanner_tag);
  // Returns a default Tag when the label is absent, so a missing label fails the comparison
  // instead of crashing.
  const auto find = [&](const std::string& label) {
    for (const base::Tag& tag : file.semantic_tags) {
      if (tag.label == label) return tag;
    }
    return base::Tag{};
  };
  EXPECT_EQ(find("nextjs-app-router"), dict_tag("nextjs-app-router", "frameworks/nextjs", "app"));

  std::map<std::string, std::vector<base::Tag>> by_symbol;
  for (const base::Symbol& symbol : file.symbols) by_symbol[symbol.name] = symbol.semantic_tags;
  // Only "*Navbar*" tags MainNavbar, because globs are case-sensitive. handle_request_handler hits
  // both handler regexes but keeps only the first tag, and the case-folded literal "header" tags
  // the Header component.
  EXPECT_EQ(by_symbol["MainNavbar"],
            (std::vector<base::Tag>{dict_tag("navigation", "naming/verbs", "*Navbar*")}));
  // The "useauth" component literal does not tag useAuth, so useAuth is not matched as a
  // component.
  EXPECT_EQ(by_symbol["useAuth"], (std::vector<base::Tag>{dict_tag("react-hook", "frameworks/react", "^use[A-Z]")}));
  EXPECT_EQ(by_symbol["handle_request_handler"],
            (std::vector<base::Tag>{dict_tag("handler", "naming/verbs", "^handle_.*")}));
  EXPECT_EQ(by_symbol["Header"], (std::vector<base::Tag>{dict_tag("page-header", "naming/verbs", "header")}));
}

// The file name, which is not valid Unicode, is not matched even by "*", while the "src" segment
// and the import still tag, in that order.
TEST(MatcherTest, PassesOverNamesThatAreNotUnicodeButTagsTheRest) {
  base::ScanResult scan;
  base::FileRecord file;
  file.path = testing::path_with_non_unicode("src/bad", ".ts");
  file.imports = {"react"};
  scan.files.push_back(file);
  DictionarySet set = {{"d", std::nullopt,
                        {entry("*", PatternKind::Glob, MatchKind::Filename, "any-name"),
                         entry("src", PatternKind::Literal, MatchKind::PathSegment, "src-folder"),
                         entry("react", PatternKind::Literal, MatchKind::Import, "react")}}};
  testing::tag_files(DictionaryMatcher(std::move(set)), scan);
  EXPECT_EQ(labels(scan.files[0].semantic_tags), (std::vector<std::string>{"src-folder", "react"}));
}

// Files of one directory share its segment tags; the next directory, a file
// that repeats a segment, and a relative path each get their own.
TEST(MatcherTest, TagsEachFileByItsOwnPathSegments) {
  base::ScanResult scan;
  for (const char* path : {"/r/app/a.ts", "/r/app/b.ts", "/r/app/lib/c.ts", "/r/lib/app", "/r/lib/d.ts", "./app/e.ts",
                           "f.ts"}) {
    base::FileRecord file;
    file.path = path;
    scan.files.push_back(file);
  }
  // "[a-z][.]ts" is searched within each segment, so it tags every name ending like "a.ts".
  // "^[.]$" tags only a segment that is exactly a dot.
  DictionarySet set = {{"d", std::nullopt,
                        {entry("app", PatternKind::Literal, MatchKind::PathSegment, "app-folder"),
                         entry("lib", PatternKind::Literal, MatchKind::PathSegment, "lib-folder"),
                         entry("^[.]$", PatternKind::Regex, MatchKind::PathSegment, "dot"),
                         entry("[a-z][.]ts", PatternKind::Regex, MatchKind::PathSegment, "ts-name")}}};
  testing::tag_files(DictionaryMatcher(std::move(set)), scan);
  const std::vector<std::vector<std::string>> expected = {
      {"app-folder", "ts-name"},
      {"app-folder", "ts-name"},
      {"app-folder", "lib-folder", "ts-name"},
      {"lib-folder", "app-folder"},
      {"lib-folder", "ts-name"},
      {"dot", "app-folder", "ts-name"},
      {"ts-name"},
  };
  ASSERT_EQ(scan.files.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(labels(scan.files[i].semantic_tags), expected[i]) << scan.files[i].path;
  }
}


// A file's name and directory are read from its path as its last element
// and the elements before it, whatever the separators and dots; files of a
// directory met again after another one keep that directory's tags.
TEST(MatcherTest, TagsAFileByTheElementsOfItsPath) {
  struct Case {
    const char* path;
    std::vector<std::string> labels;
  };
  // The root element is a single preferred separator, so the "root" literal below hits only
  // absolute paths.
  const std::string root(1, static_cast<char>(fs::path::preferred_separator));
  const Case cases[] = {
      {"/r/app/a.ts", {"ts-file", "root", "r", "app", "a.ts"}},
      {"/r/lib/a.ts", {"ts-file", "root", "r", "lib", "a.ts"}},
      {"/r/app/b.ts", {"ts-file", "root", "r", "app"}},
      {"r//app/a.ts", {"ts-file", "r", "app", "a.ts"}},
      {"r/app//a.ts", {"ts-file", "r", "app", "a.ts"}},
      {"./app/a.ts", {"ts-file", "dot", "app", "a.ts"}},
      {"app/./../a.ts", {"ts-file", "app", "dot-dot", "a.ts"}},
      {"app/app/a.ts", {"ts-file", "app", "a.ts"}},
      {"a.ts", {"ts-file", "a.ts"}},
      {"/a.ts", {"ts-file", "root", "a.ts"}},
      {"r/app/", {"r", "app"}},
      {"r/..", {"r", "dot-dot"}},
      {"r/.", {"r"}},
      {".", {"dot"}},
      {"..", {"dot-dot"}},
      {"/", {"root"}},
      {"", {}},
  };
  base::ScanResult scan;
  for (const Case& c : cases) {
    base::FileRecord file;
    file.path = c.path;
    scan.files.push_back(file);
  }
  DictionarySet set = {{"d", std::nullopt,
                        {entry("*.ts", PatternKind::Glob, MatchKind::Filename, "ts-file"),
                         entry(root, PatternKind::Literal, MatchKind::PathSegment, "root"),
                         entry(".", PatternKind::Literal, MatchKind::PathSegment, "dot"),
                         entry("..", PatternKind::Literal, MatchKind::PathSegment, "dot-dot")}}};
  // Each literal is labelled by its own text, so an expected list reads as the path elements that
  // hit.
  for (const char* name : {"r", "app", "lib", "a.ts"}) {
    // set[0] is the only dictionary in the set.
    set[0].entries.push_back(entry(name, PatternKind::Literal, MatchKind::PathSegment, name));
  }
  testing::tag_files(DictionaryMatcher(std::move(set)), scan);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(labels(scan.files[i].semantic_tags), cases[i].labels) << cases[i].path;
  }
}

}  // namespace tolvar::dict
