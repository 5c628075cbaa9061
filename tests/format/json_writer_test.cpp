/*
 * Drives JsonWriter through its calls and compares the text it builds with literal JSON. Each test
 * makes a writer with a layout, opens containers, calls element() before each array member and
 * key() before each object member, writes values, closes the containers and reads the result with
 * take(). The byte test builds its expected escaping on its own and checks it for every byte
 * value.
 */
#include "format/json_writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tolvar::format {
namespace {

// One document run through both layouts. Pretty output indents two spaces per level and puts each
// member on its own line. An empty object stays {} in both layouts.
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
  // An absent optional string is written as null.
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
  // The first path is expected to pass and the one ending in byte 0xFF to set bad_path(). The
  // second half is built only off Windows.
  w.path("ok/\xC3\xA9");
  EXPECT_FALSE(w.bad_path());
#ifndef _WIN32
  w.element();
  w.path("bad\xFF");
  EXPECT_TRUE(w.bad_path());
#endif
  w.end_array();
}

// Long texts are looked at a word of eight bytes at a time, short ones and
// the last few bytes apart: every byte is put at every place of texts up to
// three words long, among letters and among other bytes to escape.
TEST(JsonWriterTest, EscapesEveryByteWhereverItStands) {
  const auto escaped = [](unsigned char c) -> std::string {
    switch (c) {
      case '"':
        return "\\\"";
      case '\\':
        return "\\\\";
      case '\b':
        return "\\b";
      case '\f':
        return "\\f";
      case '\n':
        return "\\n";
      case '\r':
        return "\\r";
      case '\t':
        return "\\t";
      default:
        break;
    }
    if (c < 0x20) {
      constexpr char hex[] = "0123456789abcdef";
      return std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
    }
    return std::string(1, static_cast<char>(c));
  };
  // 'x' never needs escaping and '\n' always does, so each tried byte sits both among plain bytes
  // and among escaped ones.
  for (const char filler : {'x', '\n'}) {
    for (std::size_t length = 1; length <= 24; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string text(length, filler);
          text[at] = static_cast<char>(byte);
          std::string expected = "\"";
          for (const char c : text) expected += escaped(static_cast<unsigned char>(c));
          expected += '"';
          JsonWriter w(JsonLayout::Compact);
          w.string(text);
          ASSERT_EQ(w.take(), expected) << "byte " << byte << " at " << at << " of " << length;
        }
      }
    }
  }
}

TEST(JsonWriterTest, SignedIntegersAndTextThatIsJsonAlready) {
  JsonWriter w(JsonLayout::Compact);
  w.begin_array();
  // INT64_MIN is the one std::int64_t value whose magnitude does not fit in the type. The expected
  // text shows all 19 digits after the sign.
  for (const std::int64_t value : {std::int64_t{-32602}, std::int64_t{0}, INT64_MIN}) {
    w.element();
    w.integer(value);
  }
  w.element();
  // raw() puts its text in as given, with no quoting or escaping.
  w.raw(R"({"b":[1,2]})");
  w.end_array();
  EXPECT_EQ(w.take(), R"([-32602,0,-9223372036854775808,{"b":[1,2]}])");
}

}  // namespace
}  // namespace tolvar::format
