#include "base/adapters/json_value.h"

#include <string>

#include <gtest/gtest.h>

namespace tolvar::base {
namespace {

constexpr JsonPick inner[] = {{"x"}};
constexpr JsonPick outer[] = {{"a"}, {"b", inner}};

std::string picked(const std::string& text) {
  const std::optional<nlohmann::json> value = parse_json_strict_picked(text, outer);
  return value ? dump_json_compact(*value) : "refused";
}

TEST(JsonValueTest, BuildsOnlyWhatIsPicked) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"a":1,"z":2})", R"({"a":1})"},
      {R"({"b":{"x":"s","y":{"x":1}},"a":[1,{"a":2}]})", R"({"a":[],"b":{"x":"s"}})"},
      // an object not picked is passed over whatever its members' names
      {R"({"z":{"a":1,"b":{"x":1}},"a":{"x":true}})", R"({"a":{}})"},
      {R"({"b":{"x":{"x":1}}})", R"({"b":{"x":{}}})"},
      // of a repeated key the last counts, whole
      {R"({"b":{"x":1},"b":{},"a":1,"a":null})", R"({"a":null,"b":{}})"},
      {R"({"b":{"x":1},"b":2})", R"({"b":2})"},
      {R"([{"a":1}])", "[]"},
      {R"("t")", R"("t")"},
      {"-0.5e3", "-500.0"},
      {R"({"a":"\u00e9\n"})", "{\"a\":\"\xC3\xA9\\n\"}"},
      // checked whole all the same
      {R"({"z":[1,2,}]})", "refused"},
      {R"({"z":{"q":1 "r":2},"a":1})", "refused"},
      {R"({"a":1} {})", "refused"},
      {R"({"z":1e400})", "refused"},
      {"\xEF\xBB\xBF{}", "refused"},
      {std::string(600, '['), "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(picked(c.text), c.expected);
  }
  EXPECT_EQ(picked(std::string(R"({"a":1})") + '\0'), "refused");
}

// Many small values in what is not picked cost one pass: a reading that
// went over its container again for each would take minutes here.
TEST(JsonValueTest, PassesOverMillionsOfValuesInOnePass) {
  const std::size_t count = 2'000'000;
  std::string objects = R"({"b":{"x":1,"y":[)";
  for (std::size_t i = 0; i < count; ++i) objects += "{},";
  objects += R"({}]},"z":[)";
  for (std::size_t i = 0; i < count; ++i) objects += "[{}],";
  objects += "7]}";
  EXPECT_EQ(picked(objects), R"({"b":{"x":1}})");
}

}  // namespace
}  // namespace tolvar::base
