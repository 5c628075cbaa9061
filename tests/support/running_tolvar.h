// A tolvar process that keeps running (watch), with its standard error read
// line by line as it arrives.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvar::testing {

class RunningTolvar {
 public:
  // Starts the built tolvar binary with `args` in `working_dir`, standard
  // input and output on /dev/null and standard error on a pipe. A `wrapper`
  // command line, when given, runs first and gets the binary and `args`
  // after its own arguments.
  RunningTolvar(const std::vector<std::string>& args, const std::filesystem::path& working_dir,
                const std::vector<std::string>& wrapper = {});
  // Kills the process if it still runs and waits for it.
  ~RunningTolvar();
  RunningTolvar(const RunningTolvar&) = delete;
  RunningTolvar& operator=(const RunningTolvar&) = delete;

  // The next line of standard error (without its line feed); nullopt when
  // none arrives within `timeout` or the output has ended.
  std::optional<std::string> next_line(std::chrono::milliseconds timeout);

  // Takes lines until one equals `line`; returns the lines taken before it,
  // or nullopt when it does not arrive within `timeout`.
  std::optional<std::vector<std::string>> lines_until(const std::string& line, std::chrono::milliseconds timeout);

  // Every line that arrives within `interval`: for showing that nothing
  // happens while nothing should.
  std::vector<std::string> lines_during(std::chrono::milliseconds interval);

  // Waits until the process watches at least `directories` directories,
  // as the system lists its inotify watches; false when it does not within
  // `timeout`. Nothing is printed when watching starts, and changes made
  // before it are not seen.
  bool wait_until_watching(std::size_t directories, std::chrono::milliseconds timeout);

  // The exit status once the process has ended by itself, or nullopt when
  // it still runs after `timeout`.
  std::optional<int> exit_status(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::string pending_;  // read, but not yet a whole line
  bool ended_ = false;
  std::optional<int> status_;
};

}  // namespace tolvar::testing
