/*
 * Checks parse_scan_args and parse_file_args, which turn the arguments value of a tools/call into
 * ScanArgs or FileArgs, or else into an RpcError with code -32602. arguments_of parses the case
 * text strictly, with nullptr standing for a call with no arguments, which is read as JSON null.
 * The outcome overloads flatten either result into one string for comparison. The cases fix the
 * wording of type errors, including how numbers are printed, the rejection of NUL in paths, and
 * which problem is reported when several are present.
 */
#include "cli/mcp/tool_args.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvar::cli::mcp {
namespace {

nlohmann::json arguments_of(const char* text) {
  // nlohmann::json built from nullptr is JSON null, the same value a call with no arguments
  // carries.
  if (text == nullptr) return nullptr;  // the call carried no arguments
  std::optional<nlohmann::json> value = base::parse_json_strict(text);
  // A case with invalid JSON fails here and goes on as null arguments, so the loop still runs.
  EXPECT_TRUE(value) << text;
  return value.value_or(nullptr);
}

// "ok <root>" or "ok <root> <file>", else "<code> <message>".
std::string outcome(const base::Result<ScanArgs, RpcError>& args) {
  if (args) return "ok " + args->root;
  return std::to_string(args.error().code) + " " + args.error().message;
}
std::string outcome(const base::Result<FileArgs, RpcError>& args) {
  if (args) return "ok " + args->root + " " + args->file;
  return std::to_string(args.error().code) + " " + args.error().message;
}

// Shared by every argument error in both tables below.
constexpr const char* prefix = "-32602 failed to deserialize parameters: ";

// Unknown keys are ignored, key names match case-sensitively, and an empty root is accepted. A
// number without a fraction or exponent that fits 64 bits is named an integer, as
// 18446744073709551615 is. Any other number is named floating point and printed from its double:
// 1e3 reads as the whole double 1000, which prints as `1000.0`. 123456789012345678901 is past 64
// bits, so it is read as a double and prints as `1.2345678901234568e20`.
TEST(ToolArgsTest, ReadsScanArgs) {
  struct Case {
    const char* arguments;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"root":"/p"})", "ok /p"},
      {R"({"root":""})", "ok "},
      {R"({"a":[1],"root":"p","z":{"x":null}})", "ok p"},
      {nullptr, std::string(prefix) + "missing field `root`"},
      {"{}", std::string(prefix) + "missing field `root`"},
      {R"({"Root":"p"})", std::string(prefix) + "missing field `root`"},
      {R"({"root":null})", std::string(prefix) + "invalid type: null, expected a string"},
      {R"({"root":true})", std::string(prefix) + "invalid type: boolean `true`, expected a string"},
      {R"({"root":false})", std::string(prefix) + "invalid type: boolean `false`, expected a string"},
      {R"({"root":5})", std::string(prefix) + "invalid type: integer `5`, expected a string"},
      {R"({"root":-12})", std::string(prefix) + "invalid type: integer `-12`, expected a string"},
      {R"({"root":18446744073709551615})",
       std::string(prefix) + "invalid type: integer `18446744073709551615`, expected a string"},
      {R"({"root":1.5})", std::string(prefix) + "invalid type: floating point `1.5`, expected a string"},
      {R"({"root":5.0})", std::string(prefix) + "invalid type: floating point `5.0`, expected a string"},
      {R"({"root":0.1})", std::string(prefix) + "invalid type: floating point `0.1`, expected a string"},
      // the shortest text that reads back as the same double, exponent
      // without sign or leading zeros
      {R"({"root":1e300})", std::string(prefix) + "invalid type: floating point `1e300`, expected a string"},
      {R"({"root":1e-7})", std::string(prefix) + "invalid type: floating point `1e-7`, expected a string"},
      {R"({"root":1e21})", std::string(prefix) + "invalid type: floating point `1e21`, expected a string"},
      {R"({"root":-2.5E-300})", std::string(prefix) + "invalid type: floating point `-2.5e-300`, expected a string"},
      {R"({"root":1e3})", std::string(prefix) + "invalid type: floating point `1000.0`, expected a string"},
      // past 2^53 a whole double has fewer telling digits than its exact
      // value: those digits, in the shorter of the two forms
      {R"({"root":123456789012345678901})",
       std::string(prefix) + "invalid type: floating point `1.2345678901234568e20`, expected a string"},
      {R"({"root":-1152921504606846976.0})",
       std::string(prefix) + "invalid type: floating point `-1.152921504606847e18`, expected a string"},
      {R"({"root":18014398509481990.0})",
       std::string(prefix) + "invalid type: floating point `18014398509481990.0`, expected a string"},
      {R"({"root":2e22})", std::string(prefix) + "invalid type: floating point `2e22`, expected a string"},
      {R"({"root":9007199254740993.0})",
       std::string(prefix) + "invalid type: floating point `9007199254740992.0`, expected a string"},
      {R"({"root":4.35e17})", std::string(prefix) + "invalid type: floating point `4.35e17`, expected a string"},
      {R"({"root":-0.0})", std::string(prefix) + "invalid type: floating point `-0.0`, expected a string"},
      {R"({"root":[]})", std::string(prefix) + "invalid type: sequence, expected a string"},
      // a path that the system calls would cut short at the NUL
      {R"({"root":"p\u0000/x"})", std::string(prefix) + "root must not contain a NUL character"},
      {R"({"root":"\u0000"})", std::string(prefix) + "root must not contain a NUL character"},
      {R"({"other":"\u0000","root":"p"})", "ok p"},
      {R"({"root":{}})", std::string(prefix) + "invalid type: map, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments == nullptr ? "(none)" : c.arguments);
    // SCOPED_TRACE needs text, so a missing arguments value is traced as "(none)".
    EXPECT_EQ(outcome(parse_scan_args(arguments_of(c.arguments))), c.expected);
  }
}

// In these cases, a wrong type or a NUL in a key that is present is reported before any missing
// field, and file is checked before root. So {"root":null,"file":7} reports the integer, and
// {"file":7} reports it instead of the missing root. Of the missing fields, root is named before
// file.
TEST(ToolArgsTest, ReadsFileArgsReportingTheFirstProblemInKeyOrder) {
  struct Case {
    const char* arguments;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"root":".","file":"src/app.ts"})", "ok . src/app.ts"},
      {R"({"file":"","root":"","other":1})", "ok  "},
      {"{}", std::string(prefix) + "missing field `root`"},
      {nullptr, std::string(prefix) + "missing field `root`"},
      {R"({"root":"."})", std::string(prefix) + "missing field `file`"},
      {R"({"file":"a.ts"})", std::string(prefix) + "missing field `root`"},
      {R"({"file":7})", std::string(prefix) + "invalid type: integer `7`, expected a string"},
      {R"({"root":null,"file":7})", std::string(prefix) + "invalid type: integer `7`, expected a string"},
      {R"({"root":[],"file":"a"})", std::string(prefix) + "invalid type: sequence, expected a string"},
      {R"({"root":".","File":"a"})", std::string(prefix) + "missing field `file`"},
      {R"({"root":".","file":"a.js\u0000/../../etc/passwd"})",
       std::string(prefix) + "file must not contain a NUL character"},
      {R"({"root":"p\u0000/x","file":"a.js"})", std::string(prefix) + "root must not contain a NUL character"},
      {R"({"root":"p\u0000","file":"a\u0000"})", std::string(prefix) + "file must not contain a NUL character"},
      {R"({"root":"p\u0000","file":5})", std::string(prefix) + "invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments == nullptr ? "(none)" : c.arguments);
    EXPECT_EQ(outcome(parse_file_args(arguments_of(c.arguments))), c.expected);
  }
}

}  // namespace
}  // namespace tolvar::cli::mcp
