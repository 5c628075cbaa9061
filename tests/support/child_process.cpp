/*
 * Runs a function in a forked child and hands back the text it returned, passed through a pipe,
 * together with the child's wait status. The parent reads until end of file, then reaps the child.
 * When the pipe or fork fails, the text names the failure and the status is -1.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tolvar::testing {

ChildOutcome run_in_child(const std::function<std::string()>& body) {
  ChildOutcome outcome;
  int told[2];
  if (::pipe(told) != 0) return ChildOutcome{"no pipe", -1};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(told[0]);
    ::close(told[1]);
    return ChildOutcome{"no child", -1};
  }
  // The child closes its read end, runs body, and writes the text in a loop that resumes after
  // partial writes and EINTR. _exit then ends the child without running exit handlers or
  // destructors of the forked test state.
  if (child == 0) {
    ::close(told[0]);
    const std::string text = body();
    std::size_t sent = 0;
    while (sent < text.size()) {
      const ssize_t wrote = ::write(told[1], text.data() + sent, text.size() - sent);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) ::_exit(1);
      sent += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(told[1]);
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(told[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    outcome.text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(told[0]);
  // waitpid is retried on EINTR so the child is always reaped and its status stored.
  while (::waitpid(child, &outcome.status, 0) < 0 && errno == EINTR) {
  }
  return outcome;
}

}  // namespace tolvar::testing
