/*
 * Checks how an Error's messages render as the outermost line followed by a "Caused by:" block,
 * and that add_context puts each new message first.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace tolvar::base {

// A single cause is indented four spaces without a number, while several are numbered from 0;
// continuation lines align under the cause text.
TEST(ErrorTest, RendersTheCauseChain) {
  struct Case {
    std::vector<std::string> messages;
    const char* rendering;
  };
  const Case cases[] = {
      {{"only"}, "only"},
      {{"scanning ./x", "walk error: ./x: gone"}, "scanning ./x\n\nCaused by:\n    walk error: ./x: gone"},
      {{"outer", "middle", "inner"}, "outer\n\nCaused by:\n    0: middle\n    1: inner"},
      {{"outer", "two\nlines"}, "outer\n\nCaused by:\n    two\n    lines"},
      {{"outer", "a\nb", "c"}, "outer\n\nCaused by:\n    0: a\n       b\n    1: c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rendering);
    EXPECT_EQ(render_chain(Error{c.messages}), c.rendering);
  }
}

TEST(ErrorTest, AddContextBecomesOutermost) {
  const Error error = add_context(add_context(make_error("inner"), "middle"), "outer");
  EXPECT_EQ(outermost(error), "outer");
  EXPECT_EQ(error.messages, (std::vector<std::string>{"outer", "middle", "inner"}));
}

}  // namespace tolvar::base
