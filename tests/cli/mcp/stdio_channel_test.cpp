#include "cli/mcp/stdio_channel.h"

#include <cstdio>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "base/os.h"
#include "support/temp_project.h"

namespace tolvar::cli::mcp {
namespace {

using namespace std::string_literals;

// Every line the reader gives for `content` read from a file.
std::vector<std::string> lines_of(const std::string& content) {
  testing::TempProject project({{"in", content}});
  std::FILE* file = base::open_file(project.path("in"), "rb");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
#ifdef _WIN32
  LineReader reader(_fileno(file));
#else
  LineReader reader(fileno(file));
#endif
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.next()) lines.push_back(std::move(*line));
  // the end stays the end
  EXPECT_EQ(reader.next(), std::nullopt);
  std::fclose(file);
  return lines;
}

TEST(StdioChannelTest, ReadsLinesWhateverTheirLengthAndEnd) {
  const std::string long_line(200 * 1024, 'x');  // longer than a block
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nothing", "", {}},
      {"no line end", "a", {"a"}},
      {"one line", "a\n", {"a"}},
      {"mixed ends", "a\r\nb\n\n\r\nc", {"a", "b", "", "", "c"}},
      {"a carriage return alone stays", "a\rb\n", {"a\rb"}},
      {"NUL bytes stay", "x\0y\n\0"s, {"x\0y"s, "\0"s}},
      {"a long line between short ones", "s\n" + long_line + "\r\nt\n", {"s", long_line, "t"}},
      {"a long last line", "s\n" + long_line, {"s", long_line}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines_of(c.content), c.lines);
  }
}

// Lines that straddle the blocks the input is read in.
TEST(StdioChannelTest, ReadsManyShortLinesAcrossBlocks) {
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 40000; ++i) {
    expected.push_back("line " + std::to_string(i));
    content += expected.back() + (i % 2 == 0 ? "\n" : "\r\n");
  }
  EXPECT_EQ(lines_of(content), expected);
}

#ifndef _WIN32
// Only a reading end that is gone counts: a client that has stopped
// writing, or has not read yet, can still be answered.
TEST(StdioChannelTest, TellsWhenTheReaderHasGone) {
  constexpr int kept_open = -2;
  constexpr int closed = -1;
  struct Case {
    const char* name;
    bool sockets;
    int client_end;  // kept_open, closed, or the shutdown done on it
    bool gone;
  };
  const Case cases[] = {
      {"pipe, reader open", false, kept_open, false},
      {"pipe, reader closed", false, closed, true},
      {"socket pair, peer open", true, kept_open, false},
      {"socket pair, peer stopped writing", true, SHUT_WR, false},
      {"socket pair, peer closed", true, closed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];  // the client's, then the server's
    if (c.sockets) {
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    } else {
      ASSERT_EQ(::pipe(ends), 0);  // the client reads ends[0]
    }
    std::FILE* out = ::fdopen(ends[1], "w");
    ASSERT_NE(out, nullptr);
    if (c.client_end == closed) {
      ::close(ends[0]);
    } else if (c.client_end != kept_open) {
      ::shutdown(ends[0], c.client_end);
    }
    EXPECT_EQ(is_reader_gone(out), c.gone);
    std::fclose(out);
    if (c.client_end != closed) ::close(ends[0]);
  }
  testing::TempProject project({{"out", ""}});
  std::FILE* file = base::open_file(project.path("out"), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(is_reader_gone(file));
  std::fclose(file);
}
#endif

}  // namespace
}  // namespace tolvar::cli::mcp
