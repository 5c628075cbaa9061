#include "cli/mcp/stdio_server.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "base/os.h"
#include "base/utf8.h"
#include "base/work_pool.h"
#include "cli/mcp/handshake.h"
#include "cli/mcp/requests.h"
#include "cli/mcp/stdio_channel.h"

namespace tolvar::cli::mcp {

namespace {

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

// Lines from many workers must not interleave.
class ReplyWriter {
 public:
  explicit ReplyWriter(std::FILE* out) : out_(out) {}

  base::Result<void> write(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    base::Result<void> written = write_line(out_, line);
    if (!written) client_gone_ = true;
    return written;
  }

  // True once a reply could not be written: the client has closed its end
  // (or the output is lost otherwise), and nothing more can reach it.
  bool client_gone() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return client_gone_;
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
  bool client_gone_ = false;
};

base::Result<void> handshake(LineReader& in, ReplyWriter& writer) {
  Phase phase = Phase::AwaitInitialize;
  while (phase != Phase::Serving) {
    std::optional<std::string> line = in.next();
    if (!line) return base::fail(base::make_error(closed_during(phase)));
    if (is_blank(*line)) continue;
    HandshakeStep step = advance_handshake(phase, parse_message(*line));
    if (step.failure) return base::fail(base::make_error(std::move(*step.failure)));
    if (step.reply) {
      base::Result<void> written = writer.write(*step.reply);
      if (!written) {
        return base::fail(base::make_error("Send message error " + base::outermost(written.error()) +
                                           ", when sending initialize response"));
      }
    }
    phase = step.next;
  }
  return base::ok();
}

}  // namespace

base::Result<void> run_mcp_server(std::optional<std::filesystem::path> dict_dir) {
  const TolvarServer server = make_server(std::move(dict_dir));
  if (server.parse_pool->start_failure()) return base::fail(*server.parse_pool->start_failure());
  // a second pool: a call waits for its scan's tasks, which must not wait
  // behind calls for a thread. Once no call is left the server may sit idle
  // for long, and what the scans freed goes back to the system.
  base::WorkPool calls(base::usable_processor_count(), base::start_thread, base::release_freed_memory);
  if (calls.start_failure()) return base::fail(*calls.start_failure());
  base::Result<StdioChannel> channel = open_stdio_channel();
  if (!channel) return base::fail(channel.error());
  LineReader in(channel->in);
  ReplyWriter writer(channel->out);

  base::Result<void> opened = handshake(in, writer);
  if (!opened) return opened;

  // a client that has gone cannot be answered: the calls not yet started are
  // dropped, and the server ends as it does when its input ends, once the
  // calls already running are done
  while (!writer.client_gone()) {
    std::optional<std::string> line = in.next();
    if (!line) break;
    if (is_blank(*line)) continue;
    calls.submit([&server, &writer, request = std::move(*line)](std::size_t) {
      if (writer.client_gone()) return;
      std::optional<std::string> reply = handle_line(request, server);
      if (reply) (void)writer.write(*reply);
    });
  }
  calls.finish();
  std::fclose(channel->out);
  return base::ok();
}

}  // namespace tolvar::cli::mcp
