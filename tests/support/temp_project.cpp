/*
 * Makes fresh scratch directories under the test temporary directory and runs programs with
 * standard input read from a file and standard output and error captured in files, which are read
 * back into a RunResult and removed. The public run_ functions build an argument list for
 * run_process, whose Windows version quotes it into one command line with an environment block,
 * while the POSIX version forks and execs. TempProject owns one directory for a test's lifetime.
 */
#include "support/temp_project.h"

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace tolvar::testing {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
int process_id() { return ::_getpid(); }
#else
int process_id() { return ::getpid(); }
#endif

fs::path fresh_directory() {
  // The process id separates concurrent test processes and the counter separates directories
  // within one, as in tolvar-4242-0 then tolvar-4242-1; being atomic, it gives each thread its own
  // number.
  static std::atomic<int> counter{0};
  const fs::path base = fs::path(::testing::TempDir()) /
                        ("tolvar-" + std::to_string(process_id()) + "-" + std::to_string(counter++));
  std::error_code error;
  // A leftover of the same name is cleared first, ignoring errors, while create_directories throws
  // when it fails.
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

#ifdef _WIN32

std::wstring wide(const std::string& utf8) {
  const std::u8string text(utf8.begin(), utf8.end());
  // Going through char8_t makes fs::path take the bytes as UTF-8 rather than the active code page.
  return fs::path(text).native();
}

// One argument quoted the way CommandLineToArgvW splits it again.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument still needs quotes, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: n of them then become 2n+1 so the quote stays
    // literal, while elsewhere they stay n; one backslash and a quote become three backslashes and
    // the quote.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Trailing backslashes are doubled because the closing quote follows them.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE open_inheritable(const fs::path& path, DWORD access, DWORD disposition) {
  // Inheritable handles are what CreateProcessW, told to inherit, can give the child as its
  // standard handles.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The current environment with `env` ("NAME=value") put over it, as the
// block CreateProcessW takes.
std::wstring environment_block(const std::vector<std::string>& env) {
  std::vector<std::wstring> entries;
  wchar_t* current = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = current; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
  ::FreeEnvironmentStringsW(current);
  for (const std::string& added : env) {
    const std::wstring entry = wide(added);
    // The name keeps its "=" so that PATH= does not also remove PATHEXT; matching ignores case, as
    // Windows names do.
    const std::wstring name = entry.substr(0, entry.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& old) { return _wcsnicmp(old.c_str(), name.c_str(), name.size()) == 0; });
    entries.push_back(entry);
  }
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  block += L'\0';
  return block;
}

// Runs argv[0] with stdout and stderr captured in files; stdin reads `input`
// and then ends.
RunResult run_process(const std::vector<std::string>& argv, const fs::path& working_dir,
                      const std::vector<std::string>& env, const std::string& input = {}) {
  const fs::path capture = fresh_directory();
  RunResult result;
  {
    std::ofstream(capture / "in", std::ios::binary) << input;
    HANDLE in = open_inheritable(capture / "in", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = open_inheritable(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = open_inheritable(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
    std::wstring line;
    for (const std::string& arg : argv) {
      if (!line.empty()) line += L' ';
      append_quoted(line, wide(arg));
    }
    std::wstring block = environment_block(env);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring program = wide(argv[0]);
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                         block.data(), working_dir.c_str(), &startup, &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      DWORD status = 0;
      ::GetExitCodeProcess(process.hProcess, &status);
      result.status = static_cast<int>(status);
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
    } else {
      // 127 marks a program that could not be started, the status the POSIX child exits with when
      // chdir or exec fails.
      result.status = 127;
    }
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
  }
  // The files are read only after the child has ended and the handles are closed, so all its
  // output is in them.
  result.out = slurp(capture / "out");
  result.err = slurp(capture / "err");
  std::error_code ignored;
  fs::remove_all(capture, ignored);
  return result;
}

#else

// Runs argv[0] with stdout and stderr captured in files; stdin reads `input`
// and then ends.
RunResult run_process(const std::vector<std::string>& argv, const fs::path& working_dir,
                      const std::vector<std::string>& env, const std::string& input = {}) {
  const fs::path capture = fresh_directory();
  const fs::path in_file = capture / "in";
  const fs::path out_file = capture / "out";
  const fs::path err_file = capture / "err";
  {
    // Closing the stream at the end of this block flushes the input to disk before the fork.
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
    // putenv keeps the pointer itself, which stays valid because exec follows while `env` lives; a
    // name already set is replaced.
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

#endif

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
    // Each directory gets its owner bits back when the walk reaches its entry, before increment
    // descends into it, so an unreadable directory can be opened afterwards; the shared error code
    // ends the walk at the first failure.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  // With an error code remove_all reports instead of throwing, which a destructor needs.
  fs::remove_all(root_, error);
}

void TempProject::write(const std::string& relative, const std::string& content) const {
  const fs::path target = path(relative);
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << content;
}

bool TempProject::write_at(const fs::path& relative, const std::string& content) const {
  // `relative` is joined as given, without the UTF-8 reading and make_preferred of path(), so a
  // non-Unicode name reaches the file system unchanged.
  const fs::path target = root_ / relative;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return false;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open leaves the stream failed, so good() covers both a refused name and a failed
  // write.
  return out.good();
}

std::string TempProject::read(const std::string& relative) const { return slurp(path(relative)); }

RunResult run_tolvar(const std::vector<std::string>& args, const fs::path& working_dir,
                     const std::vector<std::string>& env) {
  std::vector<std::string> argv{TOLVAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, working_dir, env);
}

RunResult run_program(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir,
                      const std::vector<std::string>& env) {
  const std::u8string name = program.u8string();
  // u8string gives the UTF-8 bytes of the name, which wide turns back into the native form on
  // Windows.
  std::vector<std::string> argv{std::string(name.begin(), name.end())};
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
  // The whole command is one argument to sh -c, so the shell does the word splitting; no
  // environment is added.
  return run_process({"/bin/sh", "-c", command}, working_dir, {});
}

}  // namespace tolvar::testing
