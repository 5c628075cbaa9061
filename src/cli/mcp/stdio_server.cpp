#include "cli/mcp/stdio_server.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "cli/mcp/handshake.h"
#include "cli/mcp/requests.h"
#include "cli/mcp/stdio_channel.h"
#include "cli/mcp/worker_pool.h"

namespace tolvar::cli::mcp {

namespace {

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Lines from many workers must not interleave.
class ReplyWriter {
 public:
  explicit ReplyWriter(std::FILE* out) : out_(out) {}

  core::Result<void> write(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return write_line(out_, line);
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

core::Result<void> handshake(std::FILE* in, ReplyWriter& writer) {
  Phase phase = Phase::AwaitInitialize;
  while (phase != Phase::Serving) {
    std::optional<std::string> line = read_line(in);
    if (!line) return core::fail(core::make_error(closed_during(phase)));
    if (is_blank(*line)) continue;
    HandshakeStep step = advance_handshake(phase, parse_message(*line));
    if (step.failure) return core::fail(core::make_error(std::move(*step.failure)));
    if (step.reply) {
      core::Result<void> written = writer.write(*step.reply);
      if (!written) {
        return core::fail(core::make_error("Send message error " + core::outermost(written.error()) +
                                           ", when sending initialize response"));
      }
    }
    phase = step.next;
  }
  return core::ok();
}

}  // namespace

core::Result<void> run_mcp_server(std::optional<std::filesystem::path> dict_dir) {
  const TolvarServer server = make_server(std::move(dict_dir));
  core::Result<StdioChannel> channel = open_stdio_channel();
  if (!channel) return core::fail(channel.error());
  ReplyWriter writer(channel->out);

  core::Result<void> opened = handshake(channel->in, writer);
  if (!opened) return opened;

  WorkerPool pool(logical_processors());
  while (std::optional<std::string> line = read_line(channel->in)) {
    if (is_blank(*line)) continue;
    pool.submit([&server, &writer, request = std::move(*line)] {
      std::optional<std::string> reply = handle_line(request, server);
      // a client that stopped reading cannot be told anything; the other
      // calls still run to their end
      if (reply) (void)writer.write(*reply);
    });
  }
  pool.finish();
  std::fclose(channel->out);
  return core::ok();
}

}  // namespace tolvar::cli::mcp
