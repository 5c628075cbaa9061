/*
 * Tests the YAML reader through parse_yaml_stream, checking how plain scalars get their kinds,
 * that mapping order, repeated keys, tags and line and column marks survive, how documents are
 * counted, how aliases and merge keys expand, and that bad, explosive or deeply nested input is
 * refused with a positioned message. The helper parse_one serves the success path and failure
 * serves the error path. The helper flow renders a node on one line, so whole structures compare
 * as strings.
 */
#include "base/adapters/yaml.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace tolvar::base {

namespace {

// A parse error or a document count other than one is recorded as a failure, not an abort; the
// default node returned then has no entries, so the caller's ASSERT on entries stops the test.
YamlNode parse_one(const std::string& text) {
  Result<YamlStream> stream = parse_yaml_stream(text);
  EXPECT_TRUE(stream) << (stream ? "" : outermost(stream.error()));
  if (!stream || stream->documents.size() != 1) {
    ADD_FAILURE() << "expected one document";
    return {};
  }
  return stream->documents[0];
}

// The first YamlLimits field is the nesting depth and the second the node count, as the {2, 100}
// and {256, 20} cases show. "(parsed)" makes accepted input show up as a readable mismatch against
// the expected message.
std::string failure(const std::string& text, const YamlLimits& limits = {}) {
  Result<YamlStream> stream = parse_yaml_stream(text, limits);
  if (stream) return "(parsed)";
  return render_chain(stream.error());
}

// A node in flow style with every scalar as its text, for whole comparisons.
std::string flow(const YamlNode& node) {
  std::string out;
  if (node.kind == YamlKind::Sequence) {
    for (const YamlNode& item : node.items) out += (out.empty() ? "" : ", ") + flow(item);
    return "[" + out + "]";
  }
  if (node.kind == YamlKind::Mapping) {
    for (const auto& [key, value] : node.entries) out += (out.empty() ? "" : ", ") + flow(key) + ": " + flow(value);
    return "{" + out + "}";
  }
  // Scalars of every kind print as their source text, so a plain 1 and a quoted '1' both print as
  // 1.
  return node.text;
}

}  // namespace

// Shows that yes and on stay strings, that 017 is decimal 17 while 0o17 is 15, and that a value
// one past the unsigned 64-bit range falls to Float. Exponents beyond the double range saturate to
// inf or 0. The non-specific tag "!" forces a string, while an unknown tag such as !reset leaves
// the plain typing in place.
TEST(YamlTest, TypesPlainScalarsByTheCoreSchema) {
  struct Case {
    const char* text;
    YamlKind kind;
    const char* value;  // the typed value, printed
  };
  const Case cases[] = {
      {"v: ~", YamlKind::Null, ""},
      {"v: null", YamlKind::Null, ""},
      {"v: NULL", YamlKind::Null, ""},
      {"v:", YamlKind::Null, ""},
      {"v: nULL", YamlKind::String, "nULL"},
      {"v: True", YamlKind::Bool, "1"},
      {"v: FALSE", YamlKind::Bool, "0"},
      {"v: yes", YamlKind::String, "yes"},
      {"v: on", YamlKind::String, "on"},
      {"v: 42", YamlKind::UnsignedInt, "42"},
      {"v: +42", YamlKind::UnsignedInt, "42"},
      {"v: -0", YamlKind::UnsignedInt, "0"},
      {"v: -17", YamlKind::NegativeInt, "-17"},
      {"v: -9223372036854775808", YamlKind::NegativeInt, "-9223372036854775808"},
      {"v: 0x1F", YamlKind::UnsignedInt, "31"},
      {"v: 0o17", YamlKind::UnsignedInt, "15"},
      {"v: 017", YamlKind::UnsignedInt, "17"},
      {"v: 0b101", YamlKind::String, "0b101"},
      {"v: 18446744073709551616", YamlKind::Float, "1.8446744073709552e+19"},
      {"v: 1.5", YamlKind::Float, "1.5"},
      {"v: .5", YamlKind::Float, "0.5"},
      {"v: -2.", YamlKind::Float, "-2"},
      {"v: 1e3", YamlKind::Float, "1000"},
      {"v: 1e", YamlKind::String, "1e"},
      {"v: -.inf", YamlKind::Float, "-inf"},
      {"v: 1e400", YamlKind::Float, "inf"},
      {"v: -12.5e999", YamlKind::Float, "-inf"},
      {"v: 1e-400", YamlKind::Float, "0"},
      {"v: 0.0001e-330", YamlKind::Float, "0"},
      {"v: .NaN", YamlKind::Float, "nan"},
      {"v: 1_000", YamlKind::String, "1_000"},
      {"v: '42'", YamlKind::String, "42"},
      {"v: \"true\"", YamlKind::String, "true"},
      {"v: !!str 42", YamlKind::String, "42"},
      {"v: ! 42", YamlKind::String, "42"},
      {"v: |\n  42\n", YamlKind::String, "42\n"},
      {"v: !reset 42", YamlKind::UnsignedInt, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every case is a one-entry mapping under the key v, so the value under test is
    // entries[0].value.
    const YamlNode root = parse_one(c.text);
    ASSERT_EQ(root.entries.size(), 1u);
    const YamlNode& v = root.entries[0].value;
    EXPECT_EQ(v.kind, c.kind);
    std::string printed;
    switch (v.kind) {
      case YamlKind::Bool: printed = v.bool_value ? "1" : "0"; break;
      case YamlKind::UnsignedInt: printed = std::to_string(v.unsigned_value); break;
      case YamlKind::NegativeInt: printed = std::to_string(v.negative_value); break;
      case YamlKind::String: printed = v.text; break;
      // Null and Float leave printed empty, and a Null then compares equal to its "" expectation.
      default: break;
    }
    // std::stod reads "inf" and "-inf" from the expected text; NaN never compares equal to itself,
    // so it is checked with isnan instead.
    if (v.kind == YamlKind::Float) {
      if (std::string(c.value) == "nan") {
        EXPECT_TRUE(std::isnan(v.float_value));
      } else {
        EXPECT_DOUBLE_EQ(v.float_value, std::stod(c.value));
      }
    } else {
      EXPECT_EQ(printed, c.value);
    }
  }
}

TEST(YamlTest, KeepsMappingOrderRepeatedKeysTagsAndMarks) {
  const YamlNode root = parse_one("b: 1\na: 2\nb: 3\nlist:\n  - !glob\n  - {x: 'q'}\n");
  ASSERT_EQ(root.kind, YamlKind::Mapping);
  EXPECT_EQ(root.mark, (YamlMark{1, 1}));
  ASSERT_EQ(root.entries.size(), 4u);
  EXPECT_EQ(root.entries[0].key.text, "b");
  EXPECT_EQ(root.entries[1].key.text, "a");
  // The repeated key b is kept as a third entry holding 3; it does not overwrite the first.
  EXPECT_EQ(root.entries[2].key.text, "b");
  EXPECT_EQ(root.entries[2].value.unsigned_value, 3u);
  const YamlNode& list = root.entries[3].value;
  ASSERT_EQ(list.items.size(), 2u);
  // A tag with no content after it gives a tagged Null that still counts as plain.
  EXPECT_EQ(list.items[0].tag, "!glob");
  EXPECT_EQ(list.items[0].kind, YamlKind::Null);
  EXPECT_TRUE(list.items[0].plain);
  EXPECT_EQ(list.items[0].mark, (YamlMark{5, 5}));
  EXPECT_EQ(list.items[1].mark, (YamlMark{6, 5}));
  // The quoted 'q' is not plain; the flag is what separates quoted text from plain text with the
  // same characters.
  EXPECT_FALSE(list.items[1].entries[0].value.plain);
}

TEST(YamlTest, CountsDocumentsAndMarksTheEnd) {
  struct Case {
    const char* text;
    std::size_t documents;
    YamlMark end;
  };
  const Case cases[] = {
      {"", 0, {1, 1}},
      {"# only a comment\n", 0, {2, 1}},
      {"a: 1\n", 1, {2, 1}},
      {"a: 1\n...\n", 1, {3, 1}},
      {"a: 1\n---\n", 2, {3, 1}},
      {"--- a\n--- b\n", 2, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<YamlStream> stream = parse_yaml_stream(c.text);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->documents.size(), c.documents);
    EXPECT_EQ(stream->end, c.end);
  }
}

TEST(YamlTest, AliasesReadAsCopiesOfTheirAnchors) {
  const YamlNode root = parse_one("a: &x {k: v}\nb: *x\n");
  ASSERT_EQ(root.entries.size(), 2u);
  EXPECT_EQ(root.entries[1].value.kind, YamlKind::Mapping);
  EXPECT_EQ(root.entries[1].value.entries[0].value.text, "v");
  // The copy carries the anchored node's mark, not the position of the alias.
  EXPECT_EQ(root.entries[1].value.mark, root.entries[0].value.mark);
}

// Explicit keys win over merged ones wherever they stand, and in a list of sources the earlier
// source wins, e.g. k is 1 from [*a, *b] and 2 from [*b, *a]. Keys compare by typed value, so 1
// and '1' both stay. !!merge still merges, a quoted '<<' is an ordinary key, and a non-mapping
// source leaves << as a plain entry.
TEST(YamlTest, AppliesMergeKeysWhereTheyStand) {
  struct Case {
    const char* text;
    const char* merged;  // the last entry's value
  };
  const Case cases[] = {
      {"b: &b {image: x, ports: [80]}\ns:\n  <<: *b\n  ports: [81]\n", "{image: x, ports: [81]}"},
      {"s: {z: 1, <<: {k: 2}}", "{z: 1, k: 2}"},
      {"a: &a {k: 1, x: a}\nb: &b {k: 2, y: b}\ns: {<<: [*a, *b], z: c}", "{k: 1, x: a, y: b, z: c}"},
      {"a: &a {k: 1, x: a}\nb: &b {k: 2, y: b}\ns: {<<: [*b, *a]}", "{k: 2, y: b, x: a}"},
      {"a: &a {k: 1}\nb: &b {<<: *a, m: 2}\ns: {<<: *b, n: 3}", "{k: 1, m: 2, n: 3}"},
      {"s: {<<: {1: a}, '1': b}", "{1: a, 1: b}"},
      {"s: {<<: !!merge {k: 1}}", "{k: 1}"},
      {"a: &a {k: 1}\ns: {'<<': *a}", "{<<: {k: 1}}"},
      {"s: {<<: 5, k: 1}", "{<<: 5, k: 1}"},
      {"a: &a {k: 1}\ns: {<<: [*a, 5]}", "{<<: [{k: 1}, 5]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const YamlNode root = parse_one(c.text);
    ASSERT_FALSE(root.entries.empty());
    EXPECT_EQ(flow(root.entries.back().value), c.merged);
  }
}

// The control-character case reports a byte offset counted from zero, since "a: " fills bytes 0 to
// 2; the flow case also names where the unclosed sequence began.
TEST(YamlTest, RefusesBadInputWithPositions) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"a: *nowhere\n", "unknown anchor `nowhere` at line 1 column 4"},
      {"a: [1, 2\n", "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence at line 1 column 4"},
      {"a: b\n c: d\n", "mapping values are not allowed in this context at line 2 column 3"},
      {"a: \x01\n", "control characters are not allowed at byte 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure(c.text), c.message);
  }
}

TEST(YamlTest, RefusesAnAliasBombWithoutExpandingIt) {
  std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 12; ++level) {
    const std::string prev = "*a" + std::to_string(level - 1);
    bomb += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) bomb += (i ? ", " : "") + prev;
    bomb += "]\n";
  }
  // 10^12 nodes if expanded; refused after at most a million copies
  const std::string message = failure(bomb);
  EXPECT_NE(message.find("YAML document expands to more than 1000000 nodes at line "), std::string::npos) << message;
  // An anchor cannot be used inside its own node, so a self-referring alias is an unknown anchor
  // and no cycle can form.
  EXPECT_EQ(failure("a: &a [x, *a]\n"), "unknown anchor `a` at line 1 column 11");
  // merging copies nothing beyond the aliases, which are counted as ever
  EXPECT_EQ(failure("a: &a {k: 1, l: 2}\nb: {<<: [*a, *a, *a]}\n", YamlLimits{256, 20}),
            "YAML document expands to more than 20 nodes at line 2 column 14");
}

TEST(YamlTest, RefusesDeepNestingInEveryForm) {
  // The 257th bracket is the first one past the default depth of 256, hence column 257.
  EXPECT_EQ(failure(std::string(100000, '[')), "YAML nesting deeper than 256 levels at line 1 column 257");
  std::string block;
  for (int i = 0; i < 300; ++i) block += std::string(i, ' ') + "k:\n";
  EXPECT_EQ(failure(block), "YAML nesting deeper than 256 levels at line 257 column 257");
  // an alias does not escape the limit by carrying depth from elsewhere
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The alias brings the anchor's 200 levels under 100 new brackets; "b: " fills columns 1 to 3
  // and the brackets columns 4 to 103, so *d is reported at column 104.
  EXPECT_EQ(failure("a: &d " + deep + "\nb: " + std::string(100, '[') + "*d" + std::string(100, ']') + "\n"),
            "YAML nesting deeper than 256 levels at line 2 column 104");
  EXPECT_EQ(failure("[[[x]]]", YamlLimits{2, 100}), "YAML nesting deeper than 2 levels at line 1 column 3");
  // Exactly 256 levels are accepted, so the limit is inclusive.
  Result<YamlStream> at_limit = parse_yaml_stream(std::string(256, '[') + std::string(256, ']'));
  EXPECT_TRUE(at_limit);
}

}  // namespace tolvar::base
