// The byte streams of the protocol: standard input, and standard output
// taken over so that only protocol lines can reach it.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "base/result.h"

namespace tolvar::cli::mcp {

struct StdioChannel {
  std::FILE* in = nullptr;   // standard input, binary
  std::FILE* out = nullptr;  // a private copy of standard output, binary
};

// Duplicates standard output for the protocol and points standard output
// itself at standard error, so that whatever else prints (a library, a
// stray diagnostic) lands there. Also keeps a closed output pipe from
// killing the process. Fails with the system's error.
core::Result<StdioChannel> open_stdio_channel();

// One line from `in` without its line end ("\n" or "\r\n"), any length; none
// at the end of input. A last line without a line end is still returned.
std::optional<std::string> read_line(std::FILE* in);

// Writes the line and "\n" and flushes; the system's error text on failure.
core::Result<void> write_line(std::FILE* out, const std::string& line);

}  // namespace tolvar::cli::mcp
