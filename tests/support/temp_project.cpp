#include "support/temp_project.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace tolvar::testing {

namespace fs = std::filesystem;

namespace {

fs::path fresh_directory() {
  static std::atomic<int> counter{0};
  const fs::path base = fs::path(::testing::TempDir()) /
                        ("tolvar-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::error_code error;
  fs::remove_all(base, error);
  fs::create_directories(base);
  return base;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv[0] with stdout and stderr captured in files; stdin reads `input`
// and then ends.
RunResult run_process(const std::vector<std::string>& argv, const fs::path& working_dir,
                      const std::vector<std::string>& env, const std::string& input = {}) {
  const fs::path capture = fresh_directory();
  const fs::path in_file = capture / "in";
  const fs::path out_file = capture / "out";
  const fs::path err_file = capture / "err";
  {
    std::ofstream in(in_file, std::ios::binary);
    in << input;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(working_dir.c_str()) != 0) ::_exit(127);
    const int in = ::open(in_file.c_str(), O_RDONLY);
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const std::string& entry : env) ::putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = slurp(out_file);
  result.err = slurp(err_file);
  std::error_code ignored;
  fs::remove_all(capture, ignored);
  return result;
}

}  // namespace

TempProject::TempProject() : root_(fresh_directory()) {}

TempProject::TempProject(std::initializer_list<std::pair<std::string, std::string>> files)
    : root_(fresh_directory()) {
  for (const auto& [relative, content] : files) write(relative, content);
}

TempProject::~TempProject() {
  std::error_code error;
  // directories made unreadable by a test must not survive it
  for (fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(root_, error);
}

void TempProject::write(const std::string& relative, const std::string& content) const {
  const fs::path target = root_ / relative;
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string TempProject::read(const std::string& relative) const { return slurp(root_ / relative); }

RunResult run_tolvar(const std::vector<std::string>& args, const fs::path& working_dir,
                     const std::vector<std::string>& env) {
  std::vector<std::string> argv{TOLVAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, working_dir, env);
}

RunResult run_tolvar_with_input(const std::vector<std::string>& args, const fs::path& working_dir,
                                const std::string& input, const std::vector<std::string>& env) {
  std::vector<std::string> argv{TOLVAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, working_dir, env, input);
}

RunResult run_shell(const std::string& command, const fs::path& working_dir) {
  return run_process({"/bin/sh", "-c", command}, working_dir, {});
}

}  // namespace tolvar::testing
