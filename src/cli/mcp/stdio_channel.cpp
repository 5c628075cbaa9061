#include "cli/mcp/stdio_channel.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace tolvar::cli::mcp {

namespace {

core::Result<void> system_failure() { return core::fail(core::make_error(std::strerror(errno))); }

}  // namespace

#ifdef _WIN32

core::Result<StdioChannel> open_stdio_channel() {
  // text mode would turn "\n" into "\r\n" and stop reading at a ^Z byte
  if (_setmode(_fileno(stdin), _O_BINARY) == -1) return core::fail(system_failure().error());
  const int protocol = _dup(_fileno(stdout));
  if (protocol == -1) return core::fail(system_failure().error());
  if (_setmode(protocol, _O_BINARY) == -1) return core::fail(system_failure().error());
  std::FILE* out = _fdopen(protocol, "wb");
  if (out == nullptr) return core::fail(system_failure().error());
  if (_dup2(_fileno(stderr), _fileno(stdout)) == -1) return core::fail(system_failure().error());
  return StdioChannel{stdin, out};
}

#else

core::Result<StdioChannel> open_stdio_channel() {
  // a client that has gone away shows up as a failed write, not a signal
  std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  const int protocol = ::dup(STDOUT_FILENO);
  if (protocol == -1) return core::fail(system_failure().error());
  std::FILE* out = ::fdopen(protocol, "w");
  if (out == nullptr) {
    ::close(protocol);
    return core::fail(system_failure().error());
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) == -1) return core::fail(system_failure().error());
  return StdioChannel{stdin, out};
}

#endif

std::optional<std::string> read_line(std::FILE* in) {
  std::string line;
  int c = std::getc(in);
  if (c == EOF) return std::nullopt;
  // byte by byte: a NUL inside a line must stay in it, to be refused there
  while (c != EOF && c != '\n') {
    line += static_cast<char>(c);
    c = std::getc(in);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

core::Result<void> write_line(std::FILE* out, const std::string& line) {
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF ||
      std::fflush(out) != 0) {
    return system_failure();
  }
  return core::ok();
}

}  // namespace tolvar::cli::mcp
