#include "cli/mcp/stdio_server.h"

#include <atomic>
#include <chrono>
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

using Clock = std::chrono::steady_clock;

// Whether the client can still be answered. It cannot once a reply failed to
// reach it, or once its end of the output is closed, which the system is
// asked about: every scan asks before each file, so at most once in a while.
class ClientWatch {
 public:
  explicit ClientWatch(std::FILE* out) : out_(out) {}

  void mark_gone() { gone_.store(true, std::memory_order_relaxed); }

  bool gone() {
    if (gone_.load(std::memory_order_relaxed)) return true;
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep last = last_look_.load(std::memory_order_relaxed);
    // of the threads that find it time, one looks
    if (now - last < look_interval || !last_look_.compare_exchange_strong(last, now)) return false;
    return look();
  }

  // Asks the system now.
  bool look() {
    if (is_reader_gone(out_)) mark_gone();
    return gone_.load(std::memory_order_relaxed);
  }

 private:
  static constexpr Clock::rep look_interval =
      std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(50)).count();

  std::FILE* out_;
  std::atomic<bool> gone_ = false;
  std::atomic<Clock::rep> last_look_ = 0;
};

// Lines from many workers must not interleave.
class ReplyWriter {
 public:
  ReplyWriter(std::FILE* out, ClientWatch& client) : out_(out), client_(client) {}

  // A reply that cannot be written means the client has closed its end (or
  // the output is lost otherwise), and nothing more can reach it.
  base::Result<void> write(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    base::Result<void> written = write_line(out_, line);
    if (!written) client_.mark_gone();
    return written;
  }

 private:
  std::mutex mutex_;
  std::FILE* out_;
  ClientWatch& client_;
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
  TolvarServer server = make_server(std::move(dict_dir));
  if (server.parse_pool->start_failure()) return base::fail(*server.parse_pool->start_failure());
  // a second pool: a call waits for its scan's tasks, which must not wait
  // behind calls for a thread. Once no call is left the server may sit idle
  // for long, and what the scans freed goes back to the system.
  base::WorkPool calls(base::usable_processor_count(), base::start_thread, base::release_freed_memory);
  if (calls.start_failure()) return base::fail(*calls.start_failure());
  base::Result<StdioChannel> channel = open_stdio_channel();
  if (!channel) return base::fail(channel.error());
  LineReader in(channel->in);
  ClientWatch client(channel->out);
  ReplyWriter writer(channel->out, client);
  server.client_gone = [&client] { return client.gone(); };

  base::Result<void> opened = handshake(in, writer);
  if (!opened) return opened;

  // a client that has gone cannot be answered: the calls not yet started are
  // dropped, those running stop at their scan's next file, and the server
  // ends as it does when its input ends
  while (!client.gone()) {
    std::optional<std::string> line = in.next();
    if (!line) break;
    if (is_blank(*line)) continue;
    calls.submit([&server, &writer, &client, request = std::move(*line)](std::size_t) {
      if (client.gone()) return;
      std::optional<std::string> reply = handle_line(request, server);
      if (reply) (void)writer.write(*reply);
    });
  }
  // an input that has ended leaves a client that may still read; one that
  // has closed both ends is gone
  (void)client.look();
  calls.finish();
  std::fclose(channel->out);
  return base::ok();
}

}  // namespace tolvar::cli::mcp
