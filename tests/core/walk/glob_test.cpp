/*
 * Tests parse_glob and glob_matches. parse_glob compiles one gitignore-style line and glob_matches
 * tests it against a slash-separated relative path, with a flag saying whether that path is a
 * directory. parse_glob returns an error message for a malformed pattern and an empty optional for
 * a line holding no pattern. Otherwise it returns a Glob whose negation flag is recorded but not
 * applied by glob_matches.
 */
#include "core/walk/glob.h"

#include <gtest/gtest.h>

namespace tolvar::core {

namespace {

// A compile error and an empty result are both reported as a failed compile, because every case in
// the table needs a real pattern.
bool matches(const char* pattern, const std::string& path, bool is_dir) {
  base::Result<std::optional<Glob>, std::string> glob = parse_glob(pattern);
  if (!glob || !*glob) {
    // ADD_FAILURE marks the test failed but returns, so the loop goes on to the remaining cases.
    ADD_FAILURE() << "pattern did not compile: " << pattern;
    return false;
  }
  return glob_matches(**glob, path, is_dir);
}

}  // namespace

TEST(GlobTest, MatchesLikeGitignoreLines) {
  struct Case {
    const char* pattern;
    std::string path;
    bool is_dir;
    bool expected;
  };
  const Case cases[] = {
      // no slash: the last component, at any depth
      {"foo", "foo", false, true},
      {"foo", "a/b/foo", false, true},
      {"foo", "foo/bar", false, false},
      {"foo", "xfoo", false, false},
      // a slash at the start or in the middle anchors
      {"/foo", "foo", false, true},
      {"/foo", "a/foo", false, false},
      {"a/b", "a/b", false, true},
      {"a/b", "x/a/b", false, false},
      // directory-only
      {"build/", "build", true, true},
      {"build/", "build", false, false},
      {"build/", "src/build", true, true},
      {"src/out/", "src/out", true, true},
      {"src/out/", "x/src/out", true, false},
      // "*" and "?" stay within one component; "*" takes a leading dot
      {"*.log", "x.log", false, true},
      {"*.log", "d/e/x.log", false, true},
      {"*.log", ".log", false, true},
      {"*.log", "x.log.txt", false, false},
      {"a/*.c", "a/x.c", false, true},
      {"a/*.c", "a/b/x.c", false, false},
      {"a*b*c", "aXbYbZc", false, true},
      {"a*b*c", "aXbYbZ", false, false},
      {"?.c", "a.c", false, true},
      {"?.c", "ab.c", false, false},
      {"?.c", "\xC3\xA9.c", false, true},  // one character, two bytes
      {"?.c", "\xFF.c", false, true},      // a stray byte counts as one character
      {"*", "a/b", false, true},
      // "**" in its three forms
      {"**/foo", "foo", false, true},
      {"**/foo", "a/b/foo", false, true},
      {"**/foo/bar", "foo/bar", false, true},
      {"**/foo/bar", "x/foo/bar", false, true},
      {"**/foo/bar", "x/foo/baz/bar", false, false},
      {"abc/**", "abc/x", false, true},
      {"abc/**", "abc/x/y", false, true},
      {"abc/**", "abc", true, false},
      {"a/**/b", "a/b", false, true},
      {"a/**/b", "a/x/y/b", false, true},
      {"a/**/b", "a/xb", false, false},
      {"a/**/b/**/c", "a/1/b/2/3/c", false, true},
      {"a/**/b/**/c", "a/1/c/2/b", false, false},
      {"**", "any/deep/path", false, true},
      {"a**b", "x/aZZb", false, true},  // not a whole component: a plain "*"
      {"a**b", "a/b", false, false},
      // character classes
      {"[abc].txt", "b.txt", false, true},
      {"[abc].txt", "d.txt", false, false},
      {"[a-c]x", "bx", false, true},
      {"[a-c]x", "dx", false, false},
      {"[!a-c]x", "dx", false, true},
      {"[!a-c]x", "ax", false, false},
      {"[^a]x", "bx", false, true},
      {"[]]x", "]x", false, true},
      {"[a-]x", "-x", false, true},
      {"[\\]]x", "]x", false, true},
      {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", false, true},
      {"[\xC3\xA0-\xC3\xBF]", "e", false, false},
      {"[[:digit:]]x", "7x", false, true},
      {"[[:digit:]]x", "dx", false, false},
      {"[![:upper:]_]x", "ax", false, true},
      {"[![:upper:]_]x", "Ax", false, false},
      {"[![:upper:]_]x", "_x", false, false},
      {"[[:alpha:][:digit:]-]", "-", false, true},
      {"[[:xdigit:]]", "g", false, false},
      {"[[:x]", "x", false, true},  // no ":]": the "[" is a plain member
      {"[[:x]", "[", false, true},
      // escapes and spaces
      {"\\*x", "*x", false, true},
      {"\\*x", "ax", false, false},
      {"\\#notes", "#notes", false, true},
      {"\\!important", "!important", false, true},
      {"trail  ", "trail", false, true},
      {"trail\\ ", "trail ", false, true},
      {"trail\\ ", "trail", false, false},
      {"a\\?", "a?", false, true},
      {"a\\?", "ab", false, false},
  };
  for (const Case& c : cases) {
    // The trace joins pattern, path and a "(dir)" mark, so a failing case names itself among the
    // many in the table.
    SCOPED_TRACE(std::string(c.pattern) + " vs " + c.path + (c.is_dir ? " (dir)" : ""));
    EXPECT_EQ(matches(c.pattern, c.path, c.is_dir), c.expected);
  }
}

TEST(GlobTest, BlankLinesCommentsAndBarePrefixesCompileToNothing) {
  // Each line is blank, whitespace only, a comment, or a bare "!" or "/" prefix with no pattern
  // after it.
  for (const char* line : {"", "   ", "# a comment", "#", "!", "/", "!/"}) {
    SCOPED_TRACE(std::string("'") + line + "'");
    base::Result<std::optional<Glob>, std::string> glob = parse_glob(line);
    ASSERT_TRUE(glob);
    // Success with an empty optional, not an error, is what a line with no pattern must give.
    EXPECT_FALSE(*glob);
  }
}

TEST(GlobTest, NegationIsReadButLeftToTheCaller) {
  base::Result<std::optional<Glob>, std::string> glob = parse_glob("!keep.log");
  ASSERT_TRUE(glob && *glob);
  // negated is set, yet glob_matches still reports a match; turning that into a whitelist is left
  // to the caller.
  EXPECT_TRUE((*glob)->negated);
  EXPECT_TRUE(glob_matches(**glob, "keep.log", false));
}

TEST(GlobTest, RefusesMalformedPatterns) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  // The message quotes the pattern with its leading "!" removed, as "!x[\\" being reported as
  // 'x[\\' shows.
  const Case cases[] = {
      {"[ab", "error parsing glob '[ab': unclosed character class; missing ']'"},
      {"src/[]", "error parsing glob 'src/[]': unclosed character class; missing ']'"},
      {"!x[\\", "error parsing glob 'x[\\': unclosed character class; missing ']'"},
      {"[z-a]", "error parsing glob '[z-a]': invalid range; 'z' > 'a'"},
      {"foo\\", "error parsing glob 'foo\\': dangling '\\'"},
      {"[[:word:]]", "error parsing glob '[[:word:]]': unknown character class 'word'"},
      {"[[:digit:]", "error parsing glob '[[:digit:]': unclosed character class; missing ']'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    base::Result<std::optional<Glob>, std::string> glob = parse_glob(c.pattern);
    // The result is asserted to have failed before error() is read.
    ASSERT_FALSE(glob);
    EXPECT_EQ(glob.error(), c.message);
  }
}

}  // namespace tolvar::core
