#include "cli/mcp/stdio_channel.h"

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace tolvar::cli::mcp
