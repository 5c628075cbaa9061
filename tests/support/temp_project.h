// A throw-away project directory for tests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tolvar::testing {

// Writes the given files (relative path, content) into a fresh directory
// under the test temporary directory; removes it again on destruction.
class TempProject {
 public:
  TempProject();
  explicit TempProject(std::initializer_list<std::pair<std::string, std::string>> files);
  ~TempProject();
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // The path as the walk stores it: the root joined with the names, with the
  // platform's separators (`relative` is UTF-8 written with "/").
  std::filesystem::path path(const std::string& relative) const {
    return root_ / std::filesystem::path(std::u8string(relative.begin(), relative.end())).make_preferred();
  }

  // Writes (or overwrites) one file, creating its directories.
  void write(const std::string& relative, const std::string& content) const;
  // The same for a path that text cannot name (not Unicode); false when the
  // file system refuses such a name (Wine stores names as UTF-8).
  bool write_at(const std::filesystem::path& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path root_;
};

// Result of running the tolvar binary.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built tolvar binary with `args` in `working_dir`, with standard
// input closed; `env` entries ("NAME=value") are added to the environment.
RunResult run_tolvar(const std::vector<std::string>& args, const std::filesystem::path& working_dir,
                     const std::vector<std::string>& env = {});

// Runs `program` with `args` the same way.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& working_dir, const std::vector<std::string>& env = {});

// Like run_tolvar, with `input` on standard input followed by its end.
RunResult run_tolvar_with_input(const std::vector<std::string>& args, const std::filesystem::path& working_dir,
                                const std::string& input, const std::vector<std::string>& env = {});

// Runs a shell command line in `working_dir`; returns its status and output.
RunResult run_shell(const std::string& command, const std::filesystem::path& working_dir);

}  // namespace tolvar::testing
