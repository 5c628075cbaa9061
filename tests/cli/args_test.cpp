/*
 * Tests the command-line parser in the process, without starting the program. parse puts the
 * program name in front of the words and calls parse_command_line, which returns either a Cli
 * holding the chosen command or a CliExit with an exit status and the text for each stream.
 * command_of turns a refusal into a recorded failure, so table-driven tests can compare whole
 * command values. The cases cover the fields of each subcommand, kept values and their order, path
 * encodings, exact enumeration names, usage errors and the similar-name hints.
 */
#include "cli/args.h"

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::cli {
namespace {

// The words are taken by value, so inserting "tolvar" as the first word leaves the caller's vector
// as it was; parse_command_line reads the program name from the first word, as in argv.
std::variant<Cli, CliExit> parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tolvar");
  return parse_command_line(words);
}

// Gives the parsed command, so a case can compare the whole variant with one EXPECT_EQ.
Commands command_of(const std::vector<std::string>& words) {
  std::variant<Cli, CliExit> parsed = parse(words);
  // A refusal records a nonfatal failure with the error text and returns a default McpCommand, so
  // the caller's comparison still runs.
  if (const CliExit* exit = std::get_if<CliExit>(&parsed)) {
    ADD_FAILURE() << "refused: " << exit->err;
    return McpCommand{};
  }
  // The CliExit case returned above, so only a Cli is left here.
  return std::get<Cli>(parsed).command;
}

TEST(ArgsTest, FillsEveryFieldOfEachSubcommand) {
  struct Case {
    std::vector<std::string> words;
    Commands expected;
  };
  // The second case sets every scan option at once; "a,b" stays one include, because commas do not
  // split a value, and the includes given with a space and with "=" collect in order.
  const Case cases[] = {
      {{"scan"}, ScanCommand{}},
      {{"scan", "proj", "--format", "json", "--out", "o.json", "--dict-dir", "d", "--include", "a,b", "--include=c",
        "--exclude", "x", "--no-schemas", "--full", "--split", "never"},
       ScanCommand{"proj", OutputFormat::Json, "o.json", "d", {"a,b", "c"}, {"x"}, true, true, SplitMode::Never}},
      // the value joined by "=" counts the same as the next argument
      {{"scan", "--format=markdown", "--split=auto", "--out=f.md"},
       ScanCommand{".", OutputFormat::Markdown, "f.md", std::nullopt, {}, {}, false, false, SplitMode::Auto}},
      // a subcommand name in the place of the root is just a root
      {{"scan", "init"}, ScanCommand{.root = "init"}},
      {{"watch"}, WatchCommand{}},
      {{"watch", "w", "--format", "json", "--dict-dir", "d", "--exclude", "e1", "--exclude", "e2", "--no-schemas",
        "--split", "never"},
       WatchCommand{"w", OutputFormat::Json, "d", {}, {"e1", "e2"}, true, SplitMode::Never}},
      {{"init"}, InitCommand{}},
      {{"init", "some/where"}, InitCommand{"some/where"}},
      {{"mcp"}, McpCommand{}},
      {{"mcp", "--dict-dir", "missing/dicts"}, McpCommand{"missing/dicts"}},
  };
  // The trace prints the words, so a failing comparison names its case.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(command_of(c.words), c.expected);
  }
}

TEST(ArgsTest, KeepsValuesWholeAndInOrder) {
  // Braces, quotes, brackets, spaces and a lone "-" all reach the pattern lists unchanged, and
  // repeated includes keep the order they were given in.
  const Commands parsed = command_of({"scan", "--include", "src/**/*.{ts,tsx}", "--include", "\"quoted\" [x,y]",
                                      "--exclude=a b", "--include", "-"});
  // std::get throws if the words gave another subcommand, and gtest reports that as a failure of
  // this test.
  const ScanCommand& scan = std::get<ScanCommand>(parsed);
  EXPECT_EQ(scan.includes, (std::vector<std::string>{"src/**/*.{ts,tsx}", "\"quoted\" [x,y]", "-"}));
  EXPECT_EQ(scan.excludes, (std::vector<std::string>{"a b"}));
}

// On POSIX an argument is bytes, and path values keep bytes that are not UTF-8; the pattern
// options refuse them, as UsageErrorsNameTheProblem shows.
TEST(ArgsTest, PathValuesNeedNotBeUnicode) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows hands every argument over as Unicode text";
#else
  const Commands parsed = command_of({"scan", "r\xff", "--out", "o\xfe"});
  const ScanCommand& scan = std::get<ScanCommand>(parsed);
  EXPECT_EQ(scan.root.native(), "r\xff");
  // out is optional; the arrow assumes --out set it.
  EXPECT_EQ(scan.out->native(), "o\xfe");
#endif
}

TEST(ArgsTest, PathValuesAreReadAsUtf8) {
  const Commands parsed = command_of({"scan", "r\xc3\xa9", "--out", "\xe6\x97\xa5/o", "--dict-dir", "d\xc3\xbc"});
  const ScanCommand& scan = std::get<ScanCommand>(parsed);
  EXPECT_EQ(scan.root, std::filesystem::path(u8"r\u00e9"));
  EXPECT_EQ(scan.out, std::filesystem::path(u8"\u65e5/o"));
  EXPECT_EQ(scan.dict_dir, std::filesystem::path(u8"d\u00fc"));
}

// Names match case by case, so "JSON" and "Auto" give nullopt, and to_string gives back the
// lower-case name that parsing accepts.
TEST(ArgsTest, EnumerationNamesMatchExactly) {
  EXPECT_EQ(parse_output_format("json"), OutputFormat::Json);
  EXPECT_EQ(parse_output_format("markdown"), OutputFormat::Markdown);
  EXPECT_EQ(parse_output_format("JSON"), std::nullopt);
  EXPECT_EQ(parse_split_mode("never"), SplitMode::Never);
  EXPECT_EQ(parse_split_mode("Auto"), std::nullopt);
  EXPECT_EQ(to_string(OutputFormat::Markdown), "markdown");
  EXPECT_EQ(to_string(SplitMode::Auto), "auto");
}

TEST(ArgsTest, UsageErrorsNameTheProblem) {
  struct Case {
    std::vector<std::string> words;
    std::string message;  // the first line of standard error
  };
  // An empty value after "=" counts as a missing value ("--dict-dir="), while an empty argument
  // given on its own is an empty path ("scan ''"); an invalid byte in --format is shown as U+FFFD
  // in the message.
  const Case cases[] = {
      {{"sc"}, "error: unrecognized subcommand 'sc'"},
      {{"frobnicate"}, "error: unrecognized subcommand 'frobnicate'"},
      {{"Scan"}, "error: unrecognized subcommand 'Scan'"},
      {{"--format", "json"}, "error: The following argument was not expected: --format"},
      // options are matched exactly: no prefixes, no other case, no short forms
      {{"scan", "--form", "json"}, "error: The following argument was not expected: --form"},
      {{"scan", "--FORMAT", "json"}, "error: The following argument was not expected: --FORMAT"},
      {{"scan", "-f", "json"}, "error: The following argument was not expected: -f"},
      {{"scan", "--format", "JSON"}, "error: --format: JSON not in {markdown,json}"},
      {{"scan", "--split", "none"}, "error: --split: none not in {auto,never}"},
      {{"scan", "--format", "j\xffson"}, "error: --format: j\uFFFDson not in {markdown,json}"},
      {{"scan", "--format"}, "error: --format: 1 required FORMAT:{markdown,json} missing"},
      {{"scan", "--out"}, "error: --out: 1 required OUT missing"},
      {{"scan", "--dict-dir="}, "error: --dict-dir: 1 required DICT_DIR missing"},
      {{"scan", ""}, "error: ROOT: an empty path is not allowed"},
      {{"scan", "--out", ""}, "error: --out: an empty path is not allowed"},
      {{"scan", "--include", "a\xff"}, "error: --include: invalid UTF-8 in value"},
      {{"watch", "--exclude=bad\xfe"}, "error: --exclude: invalid UTF-8 in value"},
      {{"scan", "--full=false"}, "error: --full: unexpected value 'false'"},
      // a flag takes no value, not even the one it would set
      {{"scan", "--full=true"}, "error: --full: unexpected value 'true'"},
      {{"watch", "w", "--no-schemas="}, "error: --no-schemas: unexpected value ''"},
      // watch has no --full and no --out at all
      {{"watch", "--full=true"}, "error: The following argument was not expected: --full=true"},
      {{"watch", "--full"}, "error: The following argument was not expected: --full"},
      {{"watch", "--out", "f"}, "error: The following argument was not expected: --out"},
      // every option at most once
      {{"scan", "--full", "--full"}, "error: --full: At Most 1 required but received 2"},
      {{"scan", "--no-schemas", "--no-schemas"}, "error: --no-schemas: At Most 1 required but received 2"},
      {{"scan", "--format", "json", "--format", "json"}, "error: --format: At Most 1 required but received 2"},
      {{"scan", "--split=auto", "--split=never"}, "error: --split: At Most 1 required but received 2"},
      {{"scan", "--out", "a", "--out", "b"}, "error: --out: At Most 1 required but received 2"},
      {{"scan", "one", "two"}, "error: The following argument was not expected: two"},
      // the version is the top command's alone
      {{"scan", "--version"}, "error: The following argument was not expected: --version"},
      {{"init", "-V"}, "error: The following argument was not expected: -V"},
      {{"init", "--dict-dir", "d"}, "error: The following argument was not expected: --dict-dir"},
      {{"mcp", "root"}, "error: The following argument was not expected: root"},
      {{"help", "nope"}, "error: unrecognized subcommand 'nope'"},
  };
  // Every refusal must exit with 2 and write nothing to standard output, with the message first
  // and the usage later on standard error.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    std::variant<Cli, CliExit> parsed = parse(c.words);
    ASSERT_TRUE(std::holds_alternative<CliExit>(parsed));
    const CliExit& exit = std::get<CliExit>(parsed);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    // When the text has no newline, find gives npos and substr takes the whole text, so a message
    // without a usage line still compares here and fails on the next check.
    EXPECT_EQ(exit.err.substr(0, exit.err.find('\n')), c.message);
    // The newline in front makes "Usage: tolvar" match only at the start of a line.
    EXPECT_NE(exit.err.find("\nUsage: tolvar"), std::string::npos) << exit.err;
  }
}

// A hint follows only when a name is close: case changes ("SCAN", "Init"), a missing letter
// ("sca", "nevr"), a changed letter ("scam") or swapped letters ("wacth", "jsno") get one, while
// "frobnicate" and "sometimes" get none.
TEST(ArgsTest, MistypedNamesGetAHintWhenOneIsClose) {
  struct Case {
    std::vector<std::string> words;
    std::string first_lines;  // the whole message before the usage line
  };
  const Case cases[] = {
      {{"sca"}, "error: unrecognized subcommand 'sca'\n\n  tip: a similar subcommand exists: 'scan'\n\n"},
      {{"SCAN"}, "error: unrecognized subcommand 'SCAN'\n\n  tip: a similar subcommand exists: 'scan'\n\n"},
      {{"Init"}, "error: unrecognized subcommand 'Init'\n\n  tip: a similar subcommand exists: 'init'\n\n"},
      {{"scam"}, "error: unrecognized subcommand 'scam'\n\n  tip: a similar subcommand exists: 'scan'\n\n"},
      {{"help", "wacth"}, "error: unrecognized subcommand 'wacth'\n\n  tip: a similar subcommand exists: 'watch'\n\n"},
      {{"frobnicate"}, "error: unrecognized subcommand 'frobnicate'\n\n"},
      {{"scan", "--split", "nevr"},
       "error: --split: nevr not in {auto,never}\n\n  tip: a similar value exists: 'never'\n\n"},
      {{"watch", "--format=jsno"},
       "error: --format: jsno not in {markdown,json}\n\n  tip: a similar value exists: 'json'\n\n"},
      {{"scan", "--split", "sometimes"}, "error: --split: sometimes not in {auto,never}\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    // std::get throws if these words were accepted, which fails the case.
    const CliExit exit = std::get<CliExit>(parse(c.words));
    EXPECT_EQ(exit.status, 2);
    // Each expected text ends in a blank line, so the usage must follow the message or the hint
    // right away, with nothing in between.
    EXPECT_TRUE(exit.err.starts_with(c.first_lines + "Usage: tolvar")) << exit.err;
  }
}

}  // namespace
}  // namespace tolvar::cli
