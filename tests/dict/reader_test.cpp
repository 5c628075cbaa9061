/*
 * Tests `dictionary_from_yaml` against exact error texts, defaults, null handling, YAML tags,
 * aliases and merge keys. `message_of` folds both outcomes into one string, so a single table can
 * mix refused and accepted inputs. The refusal table fixes which problem is reported when several
 * apply: in document order, the first one wins. The accepted-input tests compare whole
 * `Dictionary` values built with the `entry` helper.
 */
#include "dict/reader.h"

#include <string>

#include <gtest/gtest.h>

#include "support/dict_entry.h"

namespace tolvar::dict {

namespace {

// Returns the fixed text "(accepted)" on success so a table row can expect acceptance with the
// same string comparison; on failure it renders the whole error chain, which the expected texts
// show as context such as `entries[0].kind:` before the cause and the position.
std::string message_of(const std::string& text) {
  base::Result<Dictionary> dictionary = dictionary_from_yaml(text);
  if (dictionary) return "(accepted)";
  return base::render_chain(dictionary.error());
}

using testing::entry;

}  // namespace

// Each message must match byte for byte, positions included. The rows pin down several rules: keys
// are case-sensitive, so `Pattern` leaves `pattern` missing. A bare `-` item is reported as
// missing `pattern` at the dash's column. In `entries: [5]`, the type error is reported before the
// later duplicate `name`. A `~` given as a variant is a name, not null. Numbers are printed as
// they were read, so `1e3` becomes `1000.0`.
TEST(ReaderTest, RefusesWithExactMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      // missing fields: only the first, on the mapping that lacks it
      {"", "missing field `name`"},
      {"# nothing but a comment\n", "missing field `name` at line 2 column 1"},
      {"description: d\n", "missing field `name`"},
      {"name: x\n", "missing field `entries`"},
      {"\n\nname: x\n", "missing field `entries` at line 3 column 1"},
      {"name: x\nentries:\n  - {Pattern: a, match: filename, tag: t}\n",
       "entries[0]: missing field `pattern` at line 3 column 5"},
      {"name: x\nentries:\n  - {kind: glob}\n", "entries[0]: missing field `pattern` at line 3 column 5"},
      {"name: x\nentries:\n  -\n  - {pattern: a}\n", "entries[0]: missing field `pattern` at line 3 column 4"},
      {"name: x\nentries:\n  - pattern: a\n    tag: t\n", "entries[0]: missing field `match` at line 3 column 5"},
      // duplicates: at the second occurrence, on the mapping's position
      {"name: a\nname: b\nentries: []\n", "duplicate field `name`"},
      {"name: x\nentries:\n  - {pattern: a, match: filename, tag: t, tag: u}\n",
       "entries[0]: duplicate field `tag` at line 3 column 5"},
      {"name: x\nentries: [{pattern: a, note: x, note: y}]\n", "entries[0]: duplicate field `note` at line 2 column 11"},
      {"name: x\nentries: [5]\nname: y\n", "entries[0]: invalid type: integer `5`, expected struct Entry at line 2 column 11"},
      // unknown variants, names listed in declared order
      {"name: x\nentries:\n  - {pattern: a, kind: Glob, match: filename, tag: t}\n",
       "entries[0].kind: unknown variant `Glob`, expected one of `literal`, `glob`, `regex` at line 3 column 24"},
      {"name: x\nentries:\n  - {pattern: a, match: routes, tag: t}\n",
       "entries[0].match: unknown variant `routes`, expected one of `route`, `component`, `filename`, "
       "`path-segment`, `symbol-name`, `import` at line 3 column 25"},
      {"name: x\nentries:\n  - {pattern: a, match: filename, tag: t, confidence: 5}\n",
       "entries[0].confidence: unknown variant `5`, expected one of `high`, `medium`, `low` at line 3 column 55"},
      {"name: x\nentries:\n  - {pattern: a, kind: !globby, match: filename, tag: t}\n",
       "entries[0].kind: unknown variant `globby`, expected one of `literal`, `glob`, `regex` at line 3 column 24"},
      {"name: x\nentries:\n  - {pattern: a, kind: ~, match: filename, tag: t}\n",
       "entries[0].kind: unknown variant `~`, expected one of `literal`, `glob`, `regex` at line 3 column 24"},
      // invalid types with what was found
      {"name: x\nentries: ~\n", "entries: invalid type: unit value, expected a sequence at line 2 column 10"},
      {"name: x\nentries: {}\n", "entries: invalid type: map, expected a sequence at line 2 column 10"},
      {"name: x\nentries: 1.5\n", "entries: invalid type: floating point `1.5`, expected a sequence at line 2 column 10"},
      {"name: x\nentries: 1e3\n", "entries: invalid type: floating point `1000.0`, expected a sequence at line 2 column 10"},
      {"name: x\nentries: -7\n", "entries: invalid type: integer `-7`, expected a sequence at line 2 column 10"},
      {"name: x\nentries: True\n", "entries: invalid type: boolean `true`, expected a sequence at line 2 column 10"},
      {"name: x\nentries: 'a \"b\"'\n",
       "entries: invalid type: string \"a \\\"b\\\"\", expected a sequence at line 2 column 10"},
      {"name: x\nentries: '~'\n", "entries: invalid type: string \"~\", expected a sequence at line 2 column 10"},
      {"name: [a]\nentries: []\n", "name: invalid type: sequence, expected a string at line 1 column 7"},
      {"name: x\ndescription: {a: b}\nentries: []\n",
       "description: invalid type: map, expected a string at line 2 column 14"},
      {"name: x\nentries:\n  - {pattern: a, kind: [glob], match: filename, tag: t}\n",
       "entries[0].kind: invalid type: sequence, expected a YAML tag starting with '!' at line 3 column 24"},
      {"name: x\nentries:\n  - {pattern: a, kind: !glob x, match: filename, tag: t}\n",
       "entries[0].kind: invalid type: string \"x\", expected unit at line 3 column 24"},
      {"name: x\n[a]: 1\nentries: []\n", "invalid type: sequence, expected field identifier at line 2 column 1"},
      {"- a\n", "invalid type: sequence, expected struct Dictionary"},
      {"hello\n", "invalid type: string \"hello\", expected struct Dictionary"},
      {"~\n", "invalid type: unit value, expected struct Dictionary"},
      // more than one document, even an empty second one or a bad first one
      {"name: x\nentries: []\n---\n", "deserializing from YAML containing more than one document is not supported"},
      {"- a\n---\nname: x\n", "deserializing from YAML containing more than one document is not supported"},
      {"name: x\nentries: []\n...\n", "(accepted)"},
      // not YAML at all: the parser's own words
      {"name: [x\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 7"},
  };
  // SCOPED_TRACE prints the YAML text of a failing row, since all rows share one EXPECT_EQ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of(c.text), c.message);
  }
}

TEST(ReaderTest, ReportsTheThirdEntryOfAFileByItsPosition) {
  const std::string text =
      "name: frameworks/mine\n"
      "description: mine\n"
      "entries:\n"
      "  - {pattern: \"a\", match: filename, tag: t, confidence: high}\n"
      "  - {pattern: \"b\", match: filename, tag: t, confidence: high}\n"
      "    # the next one forgot its tag\n"
      "  - {pattern: \"c\", match: filename}\n";
  EXPECT_EQ(message_of(text), "entries[2]: missing field `tag` at line 7 column 5");
}

// Shows how null-like scalars depend on the field. `name` is a plain string, so `~` and `null`
// keep their text, and an empty value gives "". `description` is optional, so an empty value, `~`,
// `null` and `!!null` give nullopt, while quoted "null", '~' and '' stay strings. A tag with no
// value, as in `!note`, gives "".
TEST(ReaderTest, AcceptsDefaultsNullsQuotesAndTags) {
  struct Case {
    const char* text;
    Dictionary expected;
  };
  // The baseline entry for rows that leave out `kind` and `confidence`: the expected values show
  // these default to Literal and Medium.
  const Entry plain = entry("a", PatternKind::Literal, MatchKind::Filename, "t", base::Confidence::Medium);
  const Case cases[] = {
      {"name:\nentries:\n", {"", std::nullopt, {}}},
      {"name: ~\nentries: []\n", {"~", std::nullopt, {}}},
      {"name: null\ndescription: null\nentries: []\n", {"null", std::nullopt, {}}},
      {"name: n\ndescription:\nentries: []\n", {"n", std::nullopt, {}}},
      {"name: n\ndescription: !!null\nentries: []\n", {"n", std::nullopt, {}}},
      {"name: n\ndescription: \"null\"\nentries: []\n", {"n", "null", {}}},
      {"name: n\ndescription: '~'\nentries: []\n", {"n", "~", {}}},
      {"name: n\ndescription: ''\nentries: []\n", {"n", "", {}}},
      {"name: n\ndescription: !note\nentries: []\n", {"n", "", {}}},
      {"name: n\ndescription: >\n  folded\n  text\nentries: []\n", {"n", "folded text\n", {}}},
      {"name: n\nentries:\n  - {pattern: a, match: filename, tag: t}\n", {"n", std::nullopt, {plain}}},
      {"name: n\nentries:\n  - {pattern: true, match: filename, tag: 404}\n",
       {"n", std::nullopt,
        {entry("true", PatternKind::Literal, MatchKind::Filename, "404", base::Confidence::Medium)}}},
      {"name: n\nentries:\n  - {pattern: 'Illuminate\\*', kind: glob, match: import, tag: t, confidence: high}\n",
       {"n", std::nullopt, {entry("Illuminate\\*", PatternKind::Glob, MatchKind::Import, "t")}}},
      {"name: n\nentries:\n  - {pattern: \"^GET$\", kind: !regex, match: !symbol-name ~, tag: t, confidence: !low null}\n",
       {"n", std::nullopt,
        {entry("^GET$", PatternKind::Regex, MatchKind::SymbolName, "t", base::Confidence::Low)}}},
      {"name: n\nentries:\n  - {pattern: \"/login\", match: route, tag: t}\n",
       {"n", std::nullopt, {entry("/login", PatternKind::Literal, MatchKind::Route, "t", base::Confidence::Medium)}}},
      // unknown keys are skipped with whatever value they hold, even twice
      {"version: [1, {a: b}]\nname: n\nversion: 2\nentries:\n  - {pattern: a, comment: x, match: filename,"
       " comment: [y], tag: t}\n",
       {"n", std::nullopt, {plain}}},
      // CR LF line ends, as the built-in files are written
      {"name: n\r\ndescription: d\r\nentries:\r\n  - { pattern: \"a\",  match: filename, tag: t }\r\n",
       {"n", "d", {plain}}},
  };
  // Unlike the refusal table, this loop compares whole parsed dictionaries. ASSERT_TRUE stops a
  // row that was refused before its value is dereferenced, and prints the rendered error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<Dictionary> dictionary = dictionary_from_yaml(c.text);
    ASSERT_TRUE(dictionary) << base::render_chain(dictionary.error());
    EXPECT_EQ(*dictionary, c.expected);
  }
}

// Item two is a plain alias, so it must equal item one in every field, `note` included. Items
// three and four merge the anchored mapping with `<<`. Item three overrides `pattern`, `match` and
// `tag` and inherits `note`. Item four overrides only `pattern`, so it inherits `match: filename`,
// `tag: t` and `note: kept`.
TEST(ReaderTest, ReadsAliasesAsCopiesAndAppliesMergeKeys) {
  const std::string text =
      "name: n\n"
      "entries:\n"
      "  - &first {pattern: a, match: filename, tag: t, note: kept}\n"
      "  - *first\n"
      "  - {<<: *first, pattern: b, match: import, tag: u}\n"
      "  - {<<: *first, pattern: c}\n";
  base::Result<Dictionary> dictionary = dictionary_from_yaml(text);
  ASSERT_TRUE(dictionary) << base::render_chain(dictionary.error());
  ASSERT_EQ(dictionary->entries.size(), 4u);
  EXPECT_EQ(dictionary->entries[1], dictionary->entries[0]);
  EXPECT_EQ(dictionary->entries[1].note, "kept");
  // the entry's own keys win over the merged ones
  Entry b = entry("b", PatternKind::Literal, MatchKind::Import, "u", base::Confidence::Medium);
  // The merged mapping is the only source of `note` for this entry.
  b.note = "kept";
  EXPECT_EQ(dictionary->entries[2], b);
  Entry c = entry("c", PatternKind::Literal, MatchKind::Filename, "t", base::Confidence::Medium);
  c.note = "kept";
  EXPECT_EQ(dictionary->entries[3], c);
}

}  // namespace tolvar::dict
