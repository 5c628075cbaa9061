#include "format/json_writer.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tolvar::format {
namespace {

std::string sample(JsonLayout layout) {
  JsonWriter w(layout);
  w.begin_object();
  w.key("name");
  w.string("a\"b\\c\n\x01");
  w.key("lines");
  w.begin_array();
  w.element();
  w.number(1);
  w.element();
  w.optional_string(std::nullopt);
  w.end_array();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.end_object();
  return w.take();
}

TEST(JsonWriterTest, LaysOutPrettyAndCompactText) {
  EXPECT_EQ(sample(JsonLayout::Pretty),
            "{\n  \"name\": \"a\\\"b\\\\c\\n\\u0001\",\n  \"lines\": [\n    1,\n    null\n  ],\n  \"empty\": {}\n}");
  EXPECT_EQ(sample(JsonLayout::Compact), "{\"name\":\"a\\\"b\\\\c\\n\\u0001\",\"lines\":[1,null],\"empty\":{}}");
}

TEST(JsonWriterTest, APathThatIsNotUnicodeIsFlagged) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_array();
  w.element();
  w.path("ok/\xC3\xA9");
  EXPECT_FALSE(w.bad_path());
#ifndef _WIN32
  w.element();
  w.path("bad\xFF");
  EXPECT_TRUE(w.bad_path());
#endif
  w.end_array();
}

TEST(JsonWriterTest, SignedIntegersAndTextThatIsJsonAlready) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_array();
  for (const std::int64_t value : {std::int64_t{-32602}, std::int64_t{0}, INT64_MIN}) {
    w.element();
    w.integer(value);
  }
  w.element();
  w.raw(R"({"b":[1,2]})");
  w.end_array();
  EXPECT_EQ(w.take(), R"([-32602,0,-9223372036854775808,{"b":[1,2]}])");
}

}  // namespace
}  // namespace tolvar::format
