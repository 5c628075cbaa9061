#include "cli/mcp/stdio_channel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <csignal>
#endif

namespace tolvar::cli::mcp {

namespace {

base::Result<void> system_failure() { return base::fail(base::make_error(std::strerror(errno))); }

}  // namespace

#ifdef _WIN32

base::Result<StdioChannel> open_stdio_channel() {
  // text mode would turn "\n" into "\r\n" and stop reading at a ^Z byte
  if (_setmode(_fileno(stdin), _O_BINARY) == -1) return base::fail(system_failure().error());
  const int protocol = _dup(_fileno(stdout));
  if (protocol == -1) return base::fail(system_failure().error());
  if (_setmode(protocol, _O_BINARY) == -1) return base::fail(system_failure().error());
  std::FILE* out = _fdopen(protocol, "wb");
  if (out == nullptr) return base::fail(system_failure().error());
  if (_dup2(_fileno(stderr), _fileno(stdout)) == -1) return base::fail(system_failure().error());
  return StdioChannel{_fileno(stdin), out};
}

bool is_reader_gone(std::FILE* out) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
  if (handle == INVALID_HANDLE_VALUE || ::GetFileType(handle) != FILE_TYPE_PIPE) return false;
  // a pipe whose other end has closed says so when asked what it holds; a
  // handle that may only write is not let ask, and its client is found gone
  // by the next reply that cannot be written
  if (::PeekNamedPipe(handle, nullptr, 0, nullptr, nullptr, nullptr)) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED;
}

#else

base::Result<StdioChannel> open_stdio_channel() {
  // a client that has gone away shows up as a failed write, not a signal
  std::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  const int protocol = ::dup(STDOUT_FILENO);
  if (protocol == -1) return base::fail(system_failure().error());
  std::FILE* out = ::fdopen(protocol, "w");
  if (out == nullptr) {
    ::close(protocol);
    return base::fail(system_failure().error());
  }
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) == -1) return base::fail(system_failure().error());
  return StdioChannel{STDIN_FILENO, out};
}

bool is_reader_gone(std::FILE* out) {
  // these are reported whatever is asked for: an error on a pipe with no
  // reader left, a hang-up on a socket whose peer has closed (one that only
  // stopped writing to us is still there)
  pollfd look{::fileno(out), 0, 0};
  return ::poll(&look, 1, 0) == 1 && (look.revents & (POLLERR | POLLHUP)) != 0;
}

#endif

namespace {

constexpr std::size_t block_size = 64 * 1024;

// Bytes read into `into`, 0 at the end of input, -1 when reading fails.
long read_block(int in, char* into, std::size_t size) {
#ifdef _WIN32
  return _read(in, into, static_cast<unsigned>(size));
#else
  for (;;) {
    const ssize_t got = ::read(in, into, size);
    if (got >= 0 || errno != EINTR) return static_cast<long>(got);
  }
#endif
}

}  // namespace

std::optional<std::string> LineReader::next() {
  for (;;) {
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end != std::string::npos || (ended_ && start_ < buffer_.size())) {
      const std::size_t line_end = end != std::string::npos ? end : buffer_.size();
      std::string line;
      if (start_ == 0 && line_end >= buffer_.size() / 2) {
        // a line that is most of the buffer takes the buffer itself: a long
        // line is never copied whole
        std::string rest = end != std::string::npos ? buffer_.substr(end + 1) : std::string();
        line = std::move(buffer_);
        line.resize(line_end);
        buffer_ = std::move(rest);
        start_ = 0;
      } else {
        line.assign(buffer_, start_, line_end - start_);
        start_ = std::min(line_end + 1, buffer_.size());
      }
      scanned_ = start_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (ended_) return std::nullopt;
    // what was returned makes room for what is read next
    buffer_.erase(0, start_);
    start_ = 0;
    scanned_ = buffer_.size();
    const std::size_t filled = buffer_.size();
    buffer_.resize(filled + block_size);
    const long got = read_block(in_, buffer_.data() + filled, block_size);
    buffer_.resize(filled + static_cast<std::size_t>(std::max(got, 0L)));
    if (got <= 0) ended_ = true;
  }
}

base::Result<void> write_line(std::FILE* out, const std::string& line) {
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fputc('\n', out) == EOF ||
      std::fflush(out) != 0) {
    return system_failure();
  }
  return base::ok();
}

}  // namespace tolvar::cli::mcp
