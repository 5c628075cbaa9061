// The byte streams of the protocol: standard input, and standard output
// taken over so that only protocol lines can reach it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "base/result.h"

namespace tolvar::cli::mcp {

struct StdioChannel {
  int in = 0;                // standard input's descriptor, binary
  std::FILE* out = nullptr;  // a private copy of standard output, binary
};

// Duplicates standard output for the protocol and points standard output
// itself at standard error, so that whatever else prints (a library, a
// stray diagnostic) lands there. Also keeps a closed output pipe from
// killing the process: a write to it fails instead. Fails with the system's
// error.
base::Result<StdioChannel> open_stdio_channel();

// True when `out` is a pipe or socket whose reader has closed its end, so
// that nothing written to it can be read any more; false while it can be,
// and where the system cannot tell. Neither waits nor writes.
bool is_reader_gone(std::FILE* out);

// The lines of a descriptor, read a block at a time: a line costs its own
// bytes and at most one block more, however long it is.
class LineReader {
 public:
  explicit LineReader(int in) : in_(in) {}

  // The next line without its line end ("\n" or "\r\n"), any length, NUL
  // bytes kept; none at the end of input (or when reading fails). A last
  // line without a line end is still returned.
  std::optional<std::string> next();

 private:
  int in_;
  std::string buffer_;        // read, from start_ on not yet returned
  std::size_t start_ = 0;     // where the next line begins in buffer_
  std::size_t scanned_ = 0;   // buffer_ holds no line feed from start_ up to here
  bool ended_ = false;
};

// Writes the line and "\n" and flushes; the system's error text on failure.
base::Result<void> write_line(std::FILE* out, const std::string& line);

}  // namespace tolvar::cli::mcp
