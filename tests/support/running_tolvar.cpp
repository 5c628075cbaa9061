/*
 * Runs tolvar as a child whose standard error comes through a pipe and lets a test read it line by
 * line against deadlines. next_line alone reads the pipe, keeping partial reads in pending_ and
 * setting ended_ at end of file; lines_until and lines_during loop over it with one deadline each.
 * exit_status reaps the child once and caches the result in status_, which tells the destructor
 * whether a kill is still needed.
 */
#include "support/running_tolvar.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <system_error>
#include <thread>

namespace tolvar::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

RunningTolvar::RunningTolvar(const std::vector<std::string>& args, const fs::path& working_dir,
                             const std::vector<std::string>& wrapper) {
  int pipe_fds[2];
  // O_CLOEXEC keeps both ends out of the executed program except the copy dup2 puts on descriptor
  // 2; if pipe2 fails, pid_ and err_fd_ stay -1 and every reader returns nullopt.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv = wrapper;
  argv.push_back(TOLVAR_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_args;
  for (std::string& arg : argv) c_args.push_back(arg.data());
  c_args.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (::chdir(working_dir.c_str()) != 0) ::_exit(127);
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(pipe_fds[1], 2);
    ::execvp(c_args[0], c_args.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  // The parent has closed its write end, so a read returns 0 once every process holding it has
  // exited.
  err_fd_ = pipe_fds[0];
}

RunningTolvar::~RunningTolvar() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Reaps the killed child, retrying when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (err_fd_ >= 0) ::close(err_fd_);
}

std::optional<std::string> RunningTolvar::next_line(std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    if (ended_ || err_fd_ < 0) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd fd{err_fd_, POLLIN, 0};
    // Waiting only for what the deadline leaves keeps a run of partial reads from stretching the
    // call past `timeout`.
    const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t length = ::read(err_fd_, buffer, sizeof buffer);
    if (length < 0 && errno == EINTR) continue;
    // A read error counts as end of file; the loop goes round again to hand out any whole line
    // still buffered.
    if (length <= 0) {
      ended_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(length));
  }
}

std::optional<std::vector<std::string>> RunningTolvar::lines_until(const std::string& line,
                                                                   std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  std::vector<std::string> before;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Each call gets what is left of one deadline, clamped at zero, so lines before `line` cannot
    // extend the total wait.
    std::optional<std::string> next = next_line(std::max(left, std::chrono::milliseconds(0)));
    if (!next) return std::nullopt;
    if (*next == line) return before;
    before.push_back(std::move(*next));
  }
}

std::vector<std::string> RunningTolvar::lines_during(std::chrono::milliseconds interval) {
  const Clock::time_point deadline = Clock::now() + interval;
  std::vector<std::string> lines;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return lines;
    std::optional<std::string> next = next_line(left);
    if (next) {
      lines.push_back(std::move(*next));
    } else if (ended_) {
      return lines;
    }
  }
}

namespace {

// The number of inotify watches the process `pid` holds, over all its
// inotify descriptors.
std::size_t inotify_watch_count(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  std::size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it(proc / "fd", error), end; !error && it != end; it.increment(error)) {
    std::error_code link_error;
    // An inotify descriptor shows as a link to anon_inode:inotify, and its fdinfo file has one
    // "inotify wd:" line per watch.
    if (fs::read_symlink(it->path(), link_error).string() != "anon_inode:inotify") continue;
    std::ifstream info(proc / "fdinfo" / it->path().filename());
    std::string line;
    while (std::getline(info, line)) {
      if (line.starts_with("inotify wd:")) ++count;
    }
  }
  return count;
}

}  // namespace

bool RunningTolvar::wait_until_watching(std::size_t directories, std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (inotify_watch_count(pid_) < directories) {
    // An exited process can never gain watches, so its end fails the wait at once.
    if (Clock::now() >= deadline || exit_status(std::chrono::milliseconds(0))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<int> RunningTolvar::exit_status(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  if (pid_ <= 0) return std::nullopt;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Death by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace tolvar::testing
