#include "base/utf8.h"

#include <gtest/gtest.h>

namespace tolvar::base {

TEST(Utf8Test, Validity) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},             // é
      {"\xF0\x9F\x98\x80", true},     // a four-byte character
      {"\xC0\x80", false},            // overlong NUL
      {"\xED\xA0\x80", false},        // a surrogate
      {"\xF4\x90\x80\x80", false},    // above U+10FFFF
      {"\xE2\x82", false},            // truncated
      {"\x80", false},                // a stray continuation byte
      // past the first eight ASCII bytes, which are checked a word at a time
      {"abcdefgh\xFF", false},
      {"abcdefghijklmnop\xC3\xA9", true},
      {"abcdefg\xC3\xA9hijklmnopq", true},
      {"abcdefghijklmnop\xE2\x82", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
  EXPECT_EQ(to_valid_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf8Test, UnicodeWhiteSpace) {
  // U+00A0 and U+3000 are white space; U+200B (zero width space) is not
  EXPECT_EQ(trim_white_space("\xC2\xA0 \t x y \xE3\x80\x80\r\n"), "x y");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
  EXPECT_EQ(split_white_space("  a\xC2\xA0" "b\tc  "), (std::vector<std::string_view>{"a", "b", "c"}));
  const WhiteSpaceMatch space = find_white_space("ENV\xE3\x80\x80x");
  EXPECT_EQ(space.offset, 3u);
  EXPECT_EQ(space.length, 3u);
  EXPECT_EQ(find_white_space("none").offset, std::string_view::npos);
}

TEST(Utf8Test, Utf16Paths) {
  struct Case {
    std::wstring text;
    const char* utf8;
    bool exact;
  };
  const Case cases[] = {
      {L"src\\a.ts", "src\\a.ts", true},
      {std::wstring{L'x', wchar_t(0xE9)}, "x\xC3\xA9", true},
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80", true},
      {std::wstring{L'a', wchar_t(0xD800), L'b'}, "a\xEF\xBF\xBD" "b", false},
      {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    const Utf8Conversion converted = utf16_to_utf8(c.text);
    EXPECT_EQ(converted.text, c.utf8);
    EXPECT_EQ(converted.exact, c.exact);
  }
}

// Windows names as bytes: a lone surrogate keeps a form of its own, so two
// names never share bytes, and the bytes give the name back.
TEST(Utf8Test, Wtf8KeepsLoneSurrogates) {
  const auto wide = [](std::initializer_list<unsigned> units) {
    std::wstring text;
    for (const unsigned unit : units) text += static_cast<wchar_t>(unit);
    return text;
  };
  struct Case {
    std::wstring utf16;
    std::string wtf8;
  };
  const Case cases[] = {
      {wide({'a', 0xD800, 'b'}), "a\xED\xA0\x80" "b"},
      {wide({0xDC00}), "\xED\xB0\x80"},
      {wide({0xD800, 0xD800}), "\xED\xA0\x80\xED\xA0\x80"},
      {wide({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {wide({0xE9, 0x65E5}), "\xC3\xA9\xE6\x97\xA5"},
      {wide({}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wtf8);
    EXPECT_EQ(utf16_to_wtf8(c.utf16), c.wtf8);
    EXPECT_EQ(wtf8_to_utf16(c.wtf8), c.utf16);
  }
  // bytes that start no sequence each read as U+FFFD
  EXPECT_EQ(wtf8_to_utf16("\xFF" "a"), wide({0xFFFD, 'a'}));
  EXPECT_EQ(wtf8_to_utf16("\xE2\x82"), wide({0xFFFD, 0xFFFD}));
  EXPECT_EQ(wtf8_to_utf16("\xC0\x80"), wide({0xFFFD, 0xFFFD}));
  EXPECT_EQ(wtf8_to_utf16("\xE0\x80\x80"), wide({0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(wtf8_to_utf16("\xF4\x90\x80\x80"), wide({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
  // the UTF-8 form is still lossy
  EXPECT_EQ(utf16_to_utf8(wide({'a', 0xD800})).text, "a\xEF\xBF\xBD");
}

}  // namespace tolvar::base
