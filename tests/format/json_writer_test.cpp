#include "format/json_writer.h"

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

}  // namespace
}  // namespace tolvar::format
