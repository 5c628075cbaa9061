#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <climits>
#include <optional>
#endif

#include "support/platform.h"
#include "support/temp_project.h"
#ifndef _WIN32
#include "support/running_tolvar.h"
#endif

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

const std::string version_line = "tolvar " TOLVAR_VERSION "\n";

bool exists_at(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The parser's messages are checked in-process; these runs check that the
// process ends with 2, prints the message and the usage on standard error
// only, and creates nothing.
TEST(CliTest, UsageErrorsExitWithTwoOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string first_lines;  // the whole message before the usage line
  };
  const Case cases[] = {
      {{"scam"}, "error: unrecognized subcommand 'scam'\n\n  tip: a similar subcommand exists: 'scan'\n\n"},
      {{"scan", "--split", "sometimes"}, "error: --split: sometimes not in {auto,never}\n\n"},
      {{"scan", "--out", "a", "--out", "b"}, "error: --out: At Most 1 required but received 2\n\n"},
#ifndef _WIN32  // Windows arguments are always Unicode text
      {{"scan", "--include", "bad\xff"}, "error: --include: invalid UTF-8 in value\n\n"},
#endif
  };
  TempProject project;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const RunResult run = run_tolvar(c.args, project.root());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.first_lines + "Usage: tolvar")) << run.err;
  }
  // a refused command line creates nothing
  EXPECT_TRUE(fs::is_empty(project.root()));
}

TEST(CliTest, HelpAndVersionGoToStandardOutput) {
  TempProject project;
  const RunResult top = run_tolvar({"--help"}, project.root());
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.err, "");
  EXPECT_TRUE(top.out.starts_with("Pre-computed LLM context for AI agents\n")) << top.out;
  for (const char* name : {"scan", "watch", "init", "mcp", "help"}) {
    EXPECT_NE(top.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
  EXPECT_EQ(run_tolvar({"-h"}, project.root()).out, top.out);
  // help on the top command wins over a subcommand named after it
  EXPECT_EQ(run_tolvar({"--help", "scan"}, project.root()).out, top.out);
  EXPECT_EQ(run_tolvar({"help"}, project.root()).out, top.out);

  for (const char* flag : {"-V", "--version"}) {
    const RunResult version = run_tolvar({flag}, project.root());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line);
    EXPECT_EQ(version.err, "");
  }

  const RunResult scan_help = run_tolvar({"scan", "--help"}, project.root());
  EXPECT_EQ(scan_help.status, 0);
  // the values the hints name are the values the help lists
  EXPECT_NE(scan_help.out.find("--format FORMAT:{markdown,json}=markdown"), std::string::npos) << scan_help.out;
  EXPECT_NE(scan_help.out.find("--split SPLIT:{auto,never}=auto"), std::string::npos) << scan_help.out;
  EXPECT_TRUE(scan_help.out.starts_with("One-shot scan; writes `.tolvar/conventions.md` + `.tolvar/schemas.md`\n"));
  for (const char* text : {"Glob patterns of files or directories to include. Repeatable",
                           "Glob patterns of files or directories to exclude. Repeatable",
                           "Skip writing the auxiliary `.tolvar/schemas.md` file", "--full", "--split", "never: Always keep a single `context.md` index"}) {
    EXPECT_NE(scan_help.out.find(text), std::string::npos) << text;
  }
  const RunResult help_scan = run_tolvar({"help", "scan"}, project.root());
  EXPECT_EQ(help_scan.status, 0);
  EXPECT_EQ(help_scan.out, scan_help.out);
  EXPECT_EQ(help_scan.err, "");

  const RunResult watch_help = run_tolvar({"watch", "-h"}, project.root());
  EXPECT_EQ(watch_help.status, 0);
  EXPECT_EQ(watch_help.out.find("Glob patterns"), std::string::npos) << watch_help.out;
  EXPECT_EQ(watch_help.out.find("--out"), std::string::npos);
}

TEST(CliTest, BareCallPrintsHelpOnStandardErrorWithTwo) {
  TempProject project;
  const RunResult bare = run_tolvar({}, project.root());
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err, run_tolvar({"--help"}, project.root()).out);
}

// Arguments reach the program as UTF-8 whatever the system's code page, and
// paths in files and messages come back as the same UTF-8.
TEST(CliTest, NonAsciiNamesPassThroughArgumentsFilesAndMessages) {
  TempProject project({{"caf\xc3\xa9/src/Stra\xc3\x9f" "e.ts", "export const s = 1;\n"}});
  const RunResult scan = run_tolvar({"scan", "caf\xc3\xa9", "--format", "json", "--out", "r\xc3\xa9sum\xc3\xa9.json"},
                                    project.root());
  ASSERT_EQ(scan.status, 0) << scan.err;
  EXPECT_EQ(scan.err, "tolvar: wrote r\xc3\xa9sum\xc3\xa9.json\n");
  const std::string snapshot = project.read("r\xc3\xa9sum\xc3\xa9.json");
  EXPECT_TRUE(snapshot.starts_with("{\n  \"root\": \"caf\xc3\xa9\",\n")) << snapshot.substr(0, 80);
  const std::string stored = native_separators("caf\xc3\xa9/src/Stra\xc3\x9f" "e.ts");
  std::string in_json;
  for (const char c : stored) in_json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_NE(snapshot.find("\"path\": \"" + in_json + "\""), std::string::npos) << snapshot;

  const RunResult init = run_tolvar({"init", "\xe6\x97\xa5\xe6\x9c\xac"}, project.root());
  EXPECT_EQ(init.status, 0);
  EXPECT_EQ(init.err, "tolvar: initialised " + native_separators("\xe6\x97\xa5\xe6\x9c\xac/.tolvar") + "\n");
  EXPECT_TRUE(fs::is_regular_file(project.path("\xe6\x97\xa5\xe6\x9c\xac/.tolvar/.gitkeep")));
}

TEST(CliTest, InitCreatesTheDirectoryAndAnEmptyKeepFile) {
  TempProject project;
  const fs::path root = project.path("not/yet/there");
  const RunResult run = run_tolvar({"init", root.string()}, project.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tolvar: initialised " + (root / ".tolvar").string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(root / ".tolvar/.gitkeep"));
  EXPECT_EQ(fs::file_size(root / ".tolvar/.gitkeep"), 0u);

  // the default root is the working directory
  const RunResult here = run_tolvar({"init"}, root);
  EXPECT_EQ(here.status, 0);
  EXPECT_EQ(here.err, "tolvar: initialised " + native_separators("./.tolvar") + "\n");
}

TEST(CliTest, InitLeavesAnythingAlreadyAtTheKeepFile) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  TempProject project({{"kept/.tolvar/.gitkeep", "not empty"}, {"outside.txt", "mine"}});
  fs::create_directories(project.path("dir/.tolvar/.gitkeep"));
  fs::create_directories(project.path("dangling/.tolvar"));
  fs::create_symlink("nowhere", project.path("dangling/.tolvar/.gitkeep"));
  fs::create_directories(project.path("live/.tolvar"));
  fs::create_symlink(project.path("outside.txt"), project.path("live/.tolvar/.gitkeep"));

  for (const char* root : {"kept", "dir", "dangling", "live"}) {
    SCOPED_TRACE(root);
    const RunResult run = run_tolvar({"init", root}, project.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, std::string("tolvar: initialised ") + root + "/.tolvar\n");
  }
  EXPECT_EQ(project.read("kept/.tolvar/.gitkeep"), "not empty");
  EXPECT_TRUE(fs::is_directory(project.path("dir/.tolvar/.gitkeep")));
  EXPECT_TRUE(fs::is_symlink(project.path("dangling/.tolvar/.gitkeep")));
  EXPECT_FALSE(exists_at(project.path("dangling/nowhere")));
  EXPECT_TRUE(fs::is_symlink(project.path("live/.tolvar/.gitkeep")));
  EXPECT_EQ(project.read("outside.txt"), "mine");
}

TEST(CliTest, InitFailsOnARootThatIsAFile) {
  TempProject project({{"file", "x"}});
  const RunResult run = run_tolvar({"init", "file"}, project.root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: Not a directory\n");
}

// A project may carry .tolvar as a link to somewhere else; nothing may be
// written through it.
TEST(CliTest, OutputDirectoryThatIsALinkIsRefused) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  TempProject outside;
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  fs::create_directory_symlink(outside.root(), project.path(".tolvar"));
  const std::string expected =
      "Error: refusing to write through symbolic link " + (project.root() / ".tolvar").string() + "\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"init", project.root().string()},
        std::vector<std::string>{"scan", project.root().string(), "--format", "json"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult run = run_tolvar(args, project.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected);
  }
  EXPECT_TRUE(fs::is_empty(outside.root()));
}

TEST(CliTest, ScanJsonWritesContextJsonInTheOutputDirectory) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  const RunResult run = run_tolvar({"scan", "--format", "json"}, project.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tolvar: wrote " + native_separators("./.tolvar/context.json") + "\n");
  const std::string written = project.read(".tolvar/context.json");
  EXPECT_TRUE(written.starts_with("{\n  \"root\": \".\",")) << written.substr(0, 80);
  // only the one document: no Markdown and no keep file
  EXPECT_EQ(std::distance(fs::directory_iterator(project.path(".tolvar")), fs::directory_iterator()), 1);
}

TEST(CliTest, ScanOutPathIsTakenFromTheWorkingDirectory) {
  TempProject work;
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  const RunResult json = run_tolvar({"scan", project.root().string(), "--format=json", "--out", "snap.json"},
                                    work.root());
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.err, "tolvar: wrote snap.json\n");
  std::string root_in_json;
  for (const char c : project.root().string()) root_in_json += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_TRUE(work.read("snap.json").starts_with("{\n  \"root\": \"" + root_in_json + "\","));

  const RunResult markdown = run_tolvar({"scan", project.root().string(), "--out", "index.md"}, work.root());
  EXPECT_EQ(markdown.status, 0);
  EXPECT_EQ(markdown.err, "tolvar: wrote index.md\n");
  EXPECT_TRUE(work.read("index.md").starts_with("# Tolvar context index\n\nRoot: `" + project.root().string() +
                                                "` (1 files scanned).\n"));
  // neither mode touches the project's own output directory
  EXPECT_FALSE(exists_at(project.path(".tolvar")));
}

#ifndef _WIN32
TEST(CliTest, ScanOutToADeviceWritesThroughItAndLeavesItADevice) {
  TempProject work;
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  // a null device of our own, as /dev/null is for everyone
  if (::mknod(work.path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here";
  }
  const RunResult run =
      run_tolvar({"scan", project.root().string(), "--format", "json", "--out", "null"}, work.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "tolvar: wrote null\n");
  EXPECT_EQ(fs::symlink_status(work.path("null")).type(), fs::file_type::character);
}
#endif

#ifdef __linux__
// /dev/stdout and its kin name a descriptor of the process: the document goes
// through it as standard output would, so a log opened to append keeps what
// it held, and a pipe gets the document. One that is not open is an error.
TEST(CliTest, ScanOutNamingOwnDescriptorWritesThroughIt) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  ASSERT_EQ(run_tolvar({"scan", "--out", "doc.md"}, project.root()).status, 0);
  const std::string document = project.read("doc.md");
  if (can_make_links()) fs::create_symlink("/dev/stdout", project.path("to-stdout"));
  const std::string tolvar = std::string("'") + TOLVAR_BINARY + "' scan";

  struct Case {
    std::string out;          // the --out value
    std::string redirection;  // of the run, in the shell
    std::string then;         // what the run writes there after the document
  };
  std::vector<Case> cases = {
      {"/dev/stdout", ">> log", ""},
      {"/dev/fd/1", ">> log", ""},
      {"/proc/self/fd/1", ">> log", ""},
      {"/proc/thread-self/fd/1", ">> log", ""},
      {"/dev/stderr", "2>> log", "tolvar: wrote /dev/stderr\n"},
      {"/dev/fd/7", "7>> log", ""},
      {"/dev/./fd/../fd/7", "7>> log", ""},
  };
  if (can_make_links()) cases.push_back({"to-stdout", ">> log", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out + " " + c.redirection);
    project.write("log", "earlier\n");
    const RunResult run = run_shell(tolvar + " --out '" + c.out + "' " + c.redirection, project.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(project.read("log"), "earlier\n" + document + c.then);
  }

  // the process's own number, which exec keeps
  const RunResult by_number = run_shell("exec " + tolvar + " --out /proc/$$/fd/1 >> log", project.root());
  EXPECT_EQ(by_number.status, 0) << by_number.err;
  EXPECT_EQ(project.read("log"), "earlier\n" + document + document);

  // a file opened without appending is written where its descriptor stands
  const RunResult between = run_shell("{ echo header; " + tolvar + " --out /dev/stdout; echo footer; } > file",
                                      project.root());
  EXPECT_EQ(between.status, 0) << between.err;
  EXPECT_EQ(project.read("file"), "header\n" + document + "footer\n");

  const RunResult piped = run_shell(tolvar + " --format json --out /dev/stdout | cat > piped.json", project.root());
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "tolvar: wrote /dev/stdout\n");
  EXPECT_TRUE(project.read("piped.json").starts_with("{\n  \"root\": \".\",")) << project.read("piped.json");

  for (const char* closed : {"/dev/fd/9", "/proc/self/fd/9"}) {
    SCOPED_TRACE(closed);
    const RunResult run = run_tolvar({"scan", "--out", closed}, project.root());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: Bad file descriptor\n");
  }
}
#endif

#ifndef _WIN32
// A tree deeper than the handles the walk keeps, scanned by the real binary
// under a limit of 24 descriptors, gives what it gives without one.
TEST(CliTest, ADeepTreeScansUnderALowDescriptorLimit) {
  TempProject project;
  std::string level;
  for (int depth = 1; depth <= 30; ++depth) {
    level += "d" + std::to_string(depth) + "/";
    project.write(level + "f.ts", "export const v" + std::to_string(depth) + " = 1;\n");
  }
  const RunResult free_run = run_tolvar({"scan", "--format", "json", "--out", "free.json", "."}, project.root());
  ASSERT_EQ(free_run.status, 0) << free_run.err;
  const RunResult limited = run_shell(
      "ulimit -n 24 && exec '" TOLVAR_BINARY "' scan --format json --out limited.json .", project.root());
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.err, "tolvar: wrote limited.json\n");
  EXPECT_EQ(project.read("limited.json"), project.read("free.json"));
}

// Runs serialised the usual way, `flock DIR tolvar ...`, hold their own
// output directory locked from outside until they end: they finish, with
// the documents written.
TEST(CliTest, RunsInsideALockOnTheirOutputDirectoryFinish) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}, {"package.json", R"({"dependencies":{"express":"4"}})"}});
  ASSERT_EQ(run_tolvar({"init"}, project.root()).status, 0);
  struct Case {
    std::string locked;     // what flock holds
    std::string arguments;  // of the run
    std::string written;    // a document the run writes
  };
  const Case cases[] = {
      {".tolvar", "scan", ".tolvar/context.md"},
      {".tolvar", "scan --full", ".tolvar/context.ndjson"},
      {".tolvar", "scan --format json", ".tolvar/context.json"},
      {".tolvar", "init", ".tolvar/.gitkeep"},
      {".", "scan --out x.md", "x.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    fs::remove(project.path(c.written));
    // a run that waits for the lock is ended by the timeout
    const RunResult run =
        run_shell("timeout 30 flock " + c.locked + " '" TOLVAR_BINARY "' " + c.arguments, project.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists_at(project.path(c.written)));
  }

  fs::remove(project.path(".tolvar/context.md"));
  RunningTolvar watch({"watch"}, project.root(), {"flock", ".tolvar"});
  for (int tenth = 0; tenth < 300 && !exists_at(project.path(".tolvar/context.md")); ++tenth) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(exists_at(project.path(".tolvar/context.md")));
}

// Runs serialised by a lock on the root folder, taken through ROOT/. and
// handed on to the run: flock makes nothing, so a root never scanned gets its
// documents, run after run, and nothing else; a mistyped root is no lock file
// to create; and ending the recipe's process ends the run and frees the lock.
TEST(CliTest, RunsSerialisedByALockOnTheRootWriteTheirDocumentsFromTheFirstRun) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}, {"package.json", R"({"dependencies":{"express":"4"}})"}});
  const std::string binary = "'" TOLVAR_BINARY "'";
  const auto serialised = [&](const std::string& root, const std::string& command) {
    return "flock -F '" + root + "/.' " + binary + " " + command + " '" + root + "'";
  };
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(project.root())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> scanned{".tolvar", "package.json", "src"};
  for (int run_number = 1; run_number <= 2; ++run_number) {
    SCOPED_TRACE(run_number);
    fs::remove(project.path(".tolvar/context.md"));
    const RunResult run = run_shell("timeout 30 " + serialised(project.root().string(), "scan"), project.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists_at(project.path(".tolvar/context.md")));
    EXPECT_TRUE(exists_at(project.path(".tolvar/conventions.md")));
    EXPECT_EQ(entries(), scanned);
  }

  const RunResult mistyped = run_shell(serialised("absent", "scan"), project.root());
  EXPECT_NE(mistyped.status, 0);
  EXPECT_NE(mistyped.err.find("cannot open lock file absent/.: No such file or directory"), std::string::npos)
      << mistyped.err;
  EXPECT_FALSE(exists_at(project.path("absent")));

  // a watch in the background ended as a script ends its job: the lock goes
  // with it, so the next serialised run does not wait
  TempProject watched({{"src/a.ts", "export const a = 1;\n"}});
  const std::string root = watched.root().string();
  const std::string first_written = "[ -f '" + root + "/.tolvar/context.md' ]";
  const RunResult ended = run_shell(serialised(root, "watch") + " 2>/dev/null & job=$!\n"
                                    "for tenth in $(seq 300); do " + first_written + " && break; sleep 0.1; done\n"
                                    "kill $job; wait $job; echo \"watch $?\"\n"
                                    "timeout 30 " + serialised(root, "scan") + " 2>/dev/null; echo \"scan $?\"",
                                    watched.root());
  EXPECT_EQ(ended.out, "watch 143\nscan 0\n") << ended.err;
}

// A launcher may start the program with a standard stream closed: nothing the
// scan opens may take that number, so --out gets the document it gets with
// every stream open, and nothing else.
TEST(CliTest, ScanWithAStandardStreamClosedWritesTheSameDocument) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}, {"web/broken.ts", "export const x = '\xFF';\n"}});
  TempProject work;
  ASSERT_EQ(run_tolvar({"scan", ".", "--out", work.path("open.md").string()}, project.root()).status, 0);
  for (const char* closed : {"<&-", ">&-", "2>&-"}) {
    SCOPED_TRACE(closed);
    const RunResult run = run_shell(std::string("'") + TOLVAR_BINARY + "' scan . --out '" +
                                        work.path("closed.md").string() + "' " + closed,
                                    project.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(work.read("closed.md"), work.read("open.md"));
  }
}

#endif

TEST(CliTest, ScanFailuresExitWithOneAndWriteNothing) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});

  const RunResult missing_root = run_tolvar({"scan", "absent", "--format", "json", "--out", "o.json"},
                                            project.root());
  EXPECT_EQ(missing_root.status, 1);
  EXPECT_EQ(missing_root.out, "");
  EXPECT_TRUE(missing_root.err.starts_with("Error: scanning absent\n\nCaused by:\n    0: walk error: "))
      << missing_root.err;
  EXPECT_FALSE(exists_at(project.path("o.json")));
  EXPECT_FALSE(exists_at(project.path("absent")));

  const RunResult missing_dir = run_tolvar({"scan", "--format", "json", "--out", "no/such/dir/o.json"},
                                           project.root());
  EXPECT_EQ(missing_dir.status, 1);
  EXPECT_EQ(missing_dir.err, "Error: No such file or directory\n");
  EXPECT_FALSE(exists_at(project.path("no")));
  EXPECT_FALSE(exists_at(project.path(".tolvar")));

  // the document is rendered before anything is created: a path that JSON
  // cannot hold fails the render and leaves no output directory behind
  TempProject odd_names;
  if (odd_names.write_at(path_with_non_unicode("ok", "/a.ts"), "export const a = 1;\n")) {
    const RunResult unrenderable = run_tolvar({"scan", "--format", "json"}, odd_names.root());
    EXPECT_EQ(unrenderable.status, 1);
    EXPECT_EQ(unrenderable.err, "Error: path contains invalid UTF-8 characters\n");
    EXPECT_FALSE(exists_at(odd_names.path(".tolvar")));
    // nor a file, temporary or not, where --out points
    TempProject work;
    const RunResult unrenderable_out =
        run_tolvar({"scan", odd_names.root().string(), "--format", "json", "--out", "o.json"}, work.root());
    EXPECT_EQ(unrenderable_out.status, 1);
    EXPECT_EQ(unrenderable_out.err, "Error: path contains invalid UTF-8 characters\n");
    EXPECT_TRUE(fs::is_empty(work.root()));
  }

  const RunResult bad_glob = run_tolvar({"scan", "--format", "json", "--exclude", "[z-a"}, project.root());
  EXPECT_EQ(bad_glob.status, 1);
  EXPECT_TRUE(bad_glob.err.starts_with("Error: scanning .\n\nCaused by:\n    invalid exclude pattern [z-a"))
      << bad_glob.err;
  EXPECT_FALSE(exists_at(project.path(".tolvar")));
}

// A cloned project can carry a generated file as a link to one of the user's
// files: the write replaces the link and never changes the file behind it. A
// link that the user names with --out stays; its file gets the text.
TEST(CliTest, WritesReplaceLinksInTheOutputDirectoryAndFollowOnlyTheUsersOwn) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  TempProject outside({{"victim.txt", "precious"}, {"chosen.md", "old"}});
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  fs::create_directories(project.path(".tolvar"));
  fs::create_symlink(outside.path("victim.txt"), project.path(".tolvar/context.json"));
  fs::create_symlink(outside.path("chosen.md"), project.path("out.md"));

  EXPECT_EQ(run_tolvar({"scan", "--format", "json"}, project.root()).status, 0);
  EXPECT_EQ(run_tolvar({"scan", "--out", "out.md"}, project.root()).status, 0);

  EXPECT_EQ(outside.read("victim.txt"), "precious");
  EXPECT_FALSE(fs::is_symlink(project.path(".tolvar/context.json")));
  EXPECT_TRUE(fs::is_symlink(project.path("out.md")));
  EXPECT_TRUE(outside.read("chosen.md").starts_with("# Tolvar context index\n"));
}

#ifndef _WIN32

// Links planted at our names in .tolvar, to a device or to a FIFO, are
// replaced by regular files: nothing is written into the device, and the scan
// does not wait on the FIFO.
TEST(CliTest, GeneratedNamesAreNeverWrittenThroughALink) {
  TempProject outside;
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  const fs::path fifo = outside.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // held open for reading and writing, so that a write through the link
  // lands in the FIFO instead of waiting for a reader
  const int fifo_fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo_fd, 0);
  fs::create_directories(project.path(".tolvar"));
  fs::create_symlink("/dev/null", project.path(".tolvar/conventions.md"));
  fs::create_symlink(fifo, project.path(".tolvar/context.md"));

  const RunResult run = run_tolvar({"scan"}, project.root());
  char byte = 0;
  const ssize_t got = ::read(fifo_fd, &byte, 1);
  ::close(fifo_fd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(got, -1) << "the document went into the FIFO";
  for (const char* name : {".tolvar/conventions.md", ".tolvar/context.md"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::symlink_status(project.path(name)).type(), fs::file_type::regular);
  }
  EXPECT_TRUE(project.read(".tolvar/context.md").starts_with("# Tolvar context index\n"));
}

#endif

// An interrupted run leaves its temporary file; every later run clears such
// files from .tolvar before it writes.
TEST(CliTest, EveryRunRemovesTemporaryFilesThatAnInterruptedRunLeft) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"scan"},
                                               std::vector<std::string>{"scan", "--format", "json"},
                                               std::vector<std::string>{"init"}}) {
    SCOPED_TRACE(args.back());
    project.write(".tolvar/.tolvar-tmp-1234", "half a document");
    project.write(".tolvar/notes.md", "mine");
    const RunResult run = run_tolvar(args, project.root());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(project.path(".tolvar/.tolvar-tmp-1234")));
    EXPECT_EQ(project.read(".tolvar/notes.md"), "mine");
  }
}

#ifdef __linux__

// A tolvar process started with `args` in `working_dir`, its standard output
// and error in `output`; -1 when it cannot be started.
pid_t start_tolvar(const std::vector<std::string>& args, const fs::path& working_dir, const fs::path& output) {
  std::vector<std::string> argv{TOLVAR_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> c_args;
  for (std::string& arg : argv) c_args.push_back(arg.data());
  c_args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::chdir(working_dir.c_str()) != 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(c_args[0], c_args.data());
    ::_exit(127);
  }
  return pid;
}

// The exit status of `pid` once it has ended, -1 for anything else.
int exit_status_of(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the process creates its `count`th temporary file in the
// directory `watch` looks at, and stops it there; the file's name, or none
// when the process ended first or the file was gone by the time it stopped.
std::optional<std::string> stop_at_temporary_file(pid_t pid, int watch, const fs::path& dir, int count) {
  alignas(inotify_event) char buffer[sizeof(inotify_event) + NAME_MAX + 1];
  for (int seen = 0;;) {
    pollfd ready{watch, POLLIN, 0};
    const int events = ::poll(&ready, 1, 10);
    if (events < 0) return std::nullopt;
    if (events == 0) {
      // ended before that many files
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
        return std::nullopt;
      }
      continue;
    }
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    for (const char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      const std::string name = event->len > 0 ? event->name : "";
      if (!name.starts_with(".tolvar-tmp-") || ++seen < count) continue;
      // an end is left for exit_status_of to collect
      siginfo_t info{};
      if (::kill(pid, SIGSTOP) != 0 ||
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0 ||
          info.si_code != CLD_STOPPED) {
        return std::nullopt;
      }
      if (exists_at(dir / name)) return name;
      ::kill(pid, SIGCONT);
      return std::nullopt;
    }
  }
}

// A run started with `args` in `root` and stopped once it has made its
// `count`th temporary file in `root`/.tolvar, with that file's name; no name
// when the stop came too late (the run then goes on) or the run made fewer.
struct StoppedRun {
  pid_t pid = -1;
  std::optional<std::string> held;
};

StoppedRun start_and_stop(const std::vector<std::string>& args, const fs::path& root, int count,
                          const fs::path& output) {
  StoppedRun run;
  const fs::path dir = root / ".tolvar";
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, dir.c_str(), IN_CREATE) < 0) {
    ADD_FAILURE() << "cannot watch " << dir;
  } else {
    run.pid = start_tolvar(args, root, output);
    if (run.pid > 0) run.held = stop_at_temporary_file(run.pid, watch, dir, count);
  }
  if (watch >= 0) ::close(watch);
  return run;
}

// Two runs on one root, one of them stopped while it has a temporary file in
// .tolvar, the other started and ended meanwhile: each puts its files in
// place. The first run is stopped at another of its temporary files each
// time. A run ended there by a signal leaves no file behind.
TEST(CliTest, ConcurrentRunsLeaveEachOthersTemporaryFilesAlone) {
  std::vector<std::pair<std::string, std::string>> files{{"package.json", R"({"dependencies":{"express":"4"}})"}};
  for (int file = 0; file < 20; ++file) {
    std::string text;
    for (int symbol = 0; symbol < 40; ++symbol) {
      const std::string name = "f" + std::to_string(file) + "_" + std::to_string(symbol);
      text += "/** " + name + " */\nexport function " + name + "(a: number): number { return a; }\n";
    }
    files.emplace_back("src/m" + std::to_string(file) + ".ts", text);
  }
  TempProject project;
  for (const auto& [name, text] : files) project.write(name, text);
  TempProject logs;
  ASSERT_EQ(run_tolvar({"init"}, project.root()).status, 0);
  const fs::path dir = project.path(".tolvar");

  struct Pair {
    std::vector<std::string> stopped;
    int temporary_files;  // that the stopped run makes
    std::vector<std::string> other;
  };
  const Pair pairs[] = {
      {{"scan", "--full"}, 5, {"scan"}},
      {{"scan"}, 3, {"init"}},
      {{"scan", "--format", "json"}, 1, {"scan", "--full"}},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(::testing::PrintToString(pair.stopped) + " stopped while " + ::testing::PrintToString(pair.other) +
                 " runs");
    // the stop may come after the file was put in place: a round that
    // misses is run again
    for (int round = 0, caught = 0; caught < 3; ++round) {
      ASSERT_LT(round, 100) << "stopped with a temporary file in place only " << caught << " times";
      const StoppedRun stopped =
          start_and_stop(pair.stopped, project.root(), 1 + round % pair.temporary_files, logs.path("stopped.txt"));
      ASSERT_GT(stopped.pid, 0);
      if (stopped.held) {
        ++caught;
        const RunResult other = run_tolvar(pair.other, project.root());
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_TRUE(exists_at(dir / *stopped.held)) << *stopped.held;
        ::kill(stopped.pid, SIGCONT);
      }
      ASSERT_EQ(exit_status_of(stopped.pid), 0) << logs.read("stopped.txt");
    }
  }

  // SIGTERM and SIGHUP (a closed terminal) take the file with them; SIGKILL
  // leaves it to the next run
  for (const int signal_number : {SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal_number);
    for (int round = 0;; ++round) {
      ASSERT_LT(round, 100) << "never stopped with a temporary file in place";
      const StoppedRun ended =
          start_and_stop({"scan", "--full"}, project.root(), 1 + round % 5, logs.path("ended.txt"));
      ASSERT_GT(ended.pid, 0);
      if (ended.held) {
        ::kill(ended.pid, signal_number);
        ::kill(ended.pid, SIGCONT);
      }
      exit_status_of(ended.pid);
      if (!ended.held) continue;
      EXPECT_EQ(exists_at(dir / *ended.held), signal_number == SIGKILL);
      EXPECT_EQ(run_tolvar({"scan"}, project.root()).status, 0);
      EXPECT_FALSE(exists_at(dir / *ended.held));
      break;
    }
  }
}

#endif

}  // namespace
}  // namespace tolvar::testing
