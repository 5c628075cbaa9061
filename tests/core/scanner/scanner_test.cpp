#include "core/scanner/scanner.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

#include "support/child_process.h"
#include "support/descriptor_shortage.h"
#include "support/refused_calls.h"
#endif

#include "base/path_order.h"
#include "core/project/docker.h"
#include "core/project/manifest.h"
#include "core/walk/named_files.h"
#include "core/walk/walk.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// What a walk of their own, apart from the source files, finds: hidden
// entries and ignore files as the scan's, no globs, links never followed, no
// size limit.
base::ScanResult named_files_of_own_walk(const fs::path& root, bool respect_ignore) {
  base::ScanResult own;
  own.root = root;
  WalkSettings settings;
  settings.respect_ignore = respect_ignore;
  settings.follow_links = false;
  walk(root, settings, [&own](const WalkItem& item) {
    const WalkEntry* entry = std::get_if<WalkEntry>(&item);
    if (entry == nullptr) return true;
    if (const std::optional<std::string> name = named_file_name(*entry)) {
      add_manifest_file(own, entry->directory, entry->path, *name);
      add_container_file(own, entry->directory, entry->path, *name);
    }
    return true;
  });
  base::sort_by_path(own.manifests);
  base::sort_by_path(own.strapi_schemas);
  base::sort_by_path(own.docker);
  return own;
}

std::vector<std::string> relative_paths(const base::ScanResult& result) {
  std::vector<std::string> paths;
  for (const base::FileRecord& file : result.files) paths.push_back(file.path.lexically_relative(result.root).generic_string());
  return paths;
}

}  // namespace

TEST(ScannerTest, SortsFilesByPathComponent) {
  testing::TempProject project({{"x.ts", ""}, {"x-y.ts", ""}, {"x/a.ts", ""}, {"notes.txt", "x"}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"x/a.ts", "x-y.ts", "x.ts"}));
}

TEST(ScannerTest, SizeLimitIsInclusive) {
  testing::TempProject project({{"exact.js", std::string(2'097'152, ' ')}, {"over.js", std::string(2'097'153, ' ')}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"exact.js"}));
  EXPECT_TRUE(warnings.empty());
}

TEST(ScannerTest, SkipsUnreadableFilesWithOneWarning) {
  testing::TempProject project({{"bad.py", "\xFF\n"}, {"good.py", "x = 1\n"}});
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"good.py"}));
  const std::string bad = project.path("bad.py").string();
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip " + bad + ": io error at " + bad +
                                                ": stream did not contain valid UTF-8"}));
}

TEST(ScannerTest, AParseOutOfTimeIsSkippedWithOneWarning) {
  // adjacent quotes stall the library's error recovery for seconds; a budget
  // of a fifth of a second must end it and let the scan go on
  testing::TempProject project({{"stall.js", "x = " + std::string(20'000, '\'') + "\n"}, {"ok.ts", "let a = 1\n"}});
  ScanOptions options;
  options.parse_budget = ParseBudget{std::chrono::milliseconds(200), std::chrono::microseconds(0)};
  std::vector<std::string> warnings;
  Scanner scanner(options, [&](std::string_view line) { warnings.emplace_back(line); });
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"ok.ts"}));
  const std::string stall = project.path("stall.js").string();
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip " + stall + ": parse failed for " + stall}));
}

TEST(ScannerTest, RootThatIsAFileGivesOneRecord) {
  testing::TempProject project({{"one.ts", "let a = 1\n"}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.path("one.ts"));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->files.size(), 1u);
  EXPECT_EQ(result->files[0].path, project.path("one.ts"));
}

TEST(ScannerTest, MissingRootIsAWalkError) {
  testing::TempProject project;
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.path("missing"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, core::ScanErrorKind::Walk);
  EXPECT_EQ(core::display(result.error()).rfind("walk error: ", 0), 0u);
}

TEST(ScannerTest, IncludeAndExcludeGlobsChooseSourceFilesOnly) {
  testing::TempProject project({{"src/a.ts", ""},
                                {"src/a.test.ts", ""},
                                {"src/deep/b.py", ""},
                                {"lib/c.ts", ""},
                                {"lib/package.json", "{\"name\": \"lib\"}"}});
  struct Case {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"src/**"}, {}, {"src/a.test.ts", "src/a.ts", "src/deep/b.py"}},
      {{"*.ts"}, {"*.test.ts"}, {"lib/c.ts", "src/a.ts"}},
      {{}, {"src", "*.py"}, {"lib/c.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.includes) + " " + ::testing::PrintToString(c.excludes));
    ScanOptions options;
    options.includes = c.includes;
    options.excludes = c.excludes;
    Scanner scanner(options);
    base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
    ASSERT_TRUE(result);
    EXPECT_EQ(relative_paths(*result), c.expected);
    // the globs are for source files; manifests are found all the same
    ASSERT_EQ(result->manifests.size(), 1u);
    EXPECT_EQ(result->manifests[0].path, project.path("lib/package.json"));
  }
}

TEST(ScannerTest, AnInvalidGlobEndsTheScanBeforeTheWalk) {
  testing::TempProject project;
  struct Case {
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    std::string message;
  };
  const Case cases[] = {
      {{"*.ts", "src/[ab"}, {}, "invalid include pattern src/[ab: error parsing glob 'src/[ab': unclosed character class; missing ']'"},
      {{"*.ts"}, {"dist", "[ab"}, "invalid exclude pattern [ab: error parsing glob '[ab': unclosed character class; missing ']'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScanOptions options;
    options.includes = c.includes;
    options.excludes = c.excludes;
    Scanner scanner(options);
    // the root does not exist, so reaching the walk would give a Walk error
    base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.path("missing"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, core::ScanErrorKind::Other);
    EXPECT_EQ(core::display(result.error()), c.message);
  }
}

TEST(ScannerTest, HiddenAndIgnoredPathsFollowRespectIgnore) {
  testing::TempProject project({{".github/scripts/release.ts", ""}, {".ignore", "gen/\n"}, {"gen/g.ts", ""}, {"a.ts", ""}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"a.ts"}));

  ScanOptions everything;
  everything.respect_ignore = false;
  Scanner unfiltered(everything);
  result = scan_project(unfiltered, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{".github/scripts/release.ts", "a.ts", "gen/g.ts"}));
}

TEST(ScannerTest, ALinkToASourceFileCountsOnlyWhenLinksAreFollowed) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"real.ts", ""}});
  fs::create_symlink(project.path("real.ts"), project.path("link.ts"));
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"real.ts"}));

  ScanOptions follow;
  follow.follow_links = true;
  Scanner following(follow);
  result = scan_project(following, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"link.ts", "real.ts"}));
}

namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace

// Each of these gives one syntax node 65,536 children or more, which some
// releases of the parsing runtime free twice; the scan must read them all.
TEST(ScannerTest, NodesWithSixtyFiveThousandChildrenAreScanned) {
  testing::TempProject project({
      {"brackets.py", "x = " + std::string(65'533, '[') + "\n"},
      {"tags.php", "<?php" + repeated("?>x<?php ", 70'000)},
      {"tags.ts", repeated("<a>", 70'000)},
  });
  std::vector<std::string> warnings;
  Scanner scanner({}, [&](std::string_view line) { warnings.emplace_back(line); });
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  EXPECT_EQ(relative_paths(*result), (std::vector<std::string>{"brackets.py", "tags.php", "tags.ts"}));
  EXPECT_EQ(warnings, std::vector<std::string>{});
}

namespace {

// Good files of every language in a few directories, with files that cannot
// be read as text and files whose parse runs out of time among them, and
// manifests and container files inside the directory the scans exclude.
void write_mixed_project(const testing::TempProject& project) {
  const char* const bodies[] = {
      "export function load(id: number) { return fetch(`/api/${id}`); }\n",
      "import { load } from './a';\nexport const v = load(1);\n",
      "def handler(x):\n    return x\n",
      "<?php\nclass Unit { public function run() { return 1; } }\n",
  };
  const char* const extensions[] = {".ts", ".js", ".py", ".php"};
  for (int i = 0; i < 48; ++i) {
    const std::string dir = i % 3 == 0 ? "src/" : i % 3 == 1 ? "lib/deep/" : "";
    project.write(dir + "file" + std::to_string(i) + extensions[i % 4], bodies[i % 4]);
    if (i % 11 == 5) project.write(dir + "bad" + std::to_string(i) + extensions[i % 4], "\xFF\xFE\n");
  }
  project.write("src/stall.js", "x = " + std::string(20'000, '\'') + "\n");
  project.write("lib/stall.ts", "x = " + std::string(20'000, '\'') + "\n");
  project.write("vendor/pkg/package.json", "{\"name\": \"vendored\"}");
  project.write("vendor/pkg/index.ts", "export const a = 1;\n");
  project.write("vendor/Dockerfile", "FROM node:20\n");
  project.write("package.json", "{\"name\": \"root\"}");
  project.write("docker-compose.yml", "services:\n  web:\n    image: nginx\n");
}

struct ScanOutcome {
  base::Result<base::ScanResult, core::ScanError> result;
  std::vector<std::string> warnings;
};

ScanOutcome scan_with_workers(const fs::path& root, const ScanOptions& options, std::size_t workers) {
  std::vector<std::string> warnings;
  Scanner scanner(options, [&](std::string_view line) { warnings.emplace_back(line); },
                  std::make_shared<base::WorkPool>(workers));
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, root);
  return ScanOutcome{std::move(result), std::move(warnings)};
}

}  // namespace

TEST(ScannerTest, OneWorkerAndManyGiveTheSameResultAndWarningOrder) {
  testing::TempProject project;
  write_mixed_project(project);
  ScanOptions options;
  options.excludes = {"vendor"};
  // generous for the good files on a busy machine, far too short for the stalls
  options.parse_budget = ParseBudget{std::chrono::milliseconds(500), std::chrono::microseconds(0)};
  const ScanOutcome one = scan_with_workers(project.root(), options, 1);
  ASSERT_TRUE(one.result);
  // 48 good files, four unreadable ones and two stalls
  EXPECT_EQ(one.result->files.size(), 48u);
  EXPECT_EQ(one.warnings.size(), 6u);
  // the excluded directory hides its source file, not its manifest or Dockerfile
  EXPECT_EQ(one.result->manifests.size(), 2u);
  EXPECT_EQ(one.result->docker.size(), 2u);
  for (const std::size_t workers : {2u, 8u}) {
    SCOPED_TRACE(workers);
    const ScanOutcome many = scan_with_workers(project.root(), options, workers);
    ASSERT_TRUE(many.result);
    EXPECT_TRUE(*many.result == *one.result);
    EXPECT_EQ(many.warnings, one.warnings);
  }
}

#ifndef _WIN32
// Short of descriptors, the files read beside the walk wait for each other
// instead of being passed over: with any number of descriptors left, a scan
// gives what it gives without a limit, or fails; never fewer source files,
// manifests or ignore rules.
TEST(ScannerTest, AScanShortOfDescriptorsGivesTheWholeResultOrFails) {
  testing::TempProject project;
  // files large enough that reads overlap
  const std::string padding = "// " + std::string(60'000, 'x') + "\n";
  for (int dir = 0; dir < 24; ++dir) {
    const std::string path = "pkg" + std::to_string(dir % 6) + "/sub" + std::to_string(dir) + "/";
    for (int file = 0; file < 8; ++file) {
      const std::string name = "f" + std::to_string(dir) + "_" + std::to_string(file);
      project.write(path + name + ".ts", padding + "export function " + name + "() {}\n");
    }
  }
  for (int package = 0; package < 6; ++package) {
    const std::string path = "pkg" + std::to_string(package) + "/";
    project.write(path + "package.json", "{\"name\": \"p" + std::to_string(package) + "\"}");
    project.write(path + ".ignore", "hidden/\n");
    project.write(path + "hidden/x.ts", "export const x = 1;\n");
  }
  const ScanOutcome unlimited = scan_with_workers(project.root(), {}, 8);
  ASSERT_TRUE(unlimited.result);
  ASSERT_EQ(unlimited.result->files.size(), 192u);
  ASSERT_EQ(unlimited.result->manifests.size(), 6u);

  const pid_t child = ::fork();
  if (child == 0) {
    // the free numbers below a limit are the descriptors left
    std::vector<int> free_numbers;
    for (int fd = 0; free_numbers.size() <= 16; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1) free_numbers.push_back(fd);
    }
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // from none left to room for every worker and the walk
    for (int spare = 0; spare <= 16; ++spare) {
      limit.rlim_cur = static_cast<rlim_t>(free_numbers[static_cast<std::size_t>(spare)]);
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      const ScanOutcome limited = scan_with_workers(project.root(), {}, 8);
      if (limited.result && (limited.result->files != unlimited.result->files ||
                             limited.result->manifests != unlimited.result->manifests)) {
        ::_exit(10 + spare);
      }
      if (spare == 16 && !limited.result) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 + descriptors left when a scan came out short; 3: failed with room";
}
#endif

#ifdef __linux__
// Makes every open of a file (not of a directory) in this process fail with
// `error_number`, as a process at its limit (EMFILE) or a system whose table
// is full (ENFILE) sees; openat2 is made to look missing so that files are
// opened by openat, whose flags a filter can read.
bool refuse_file_opens(int error_number) {
  return testing::refuse_calls({{SYS_openat2, ENOSYS}, {SYS_openat, error_number, O_DIRECTORY | O_PATH, false}});
}

// A scan that fails short of descriptors names the shortage it met: the
// process's own limit and a full system table are mended in different places.
TEST(ScannerTest, AScanShortOfDescriptorsNamesTheShortageItMet) {
  testing::TempProject project;
  for (int file = 0; file < 16; ++file) {
    project.write("src/f" + std::to_string(file) + ".ts", "export const f = " + std::to_string(file) + ";\n");
  }
  project.write("package.json", "{\"name\": \"p\"}");
  for (const int error_number : {EMFILE, ENFILE}) {
    const std::string expected = std::generic_category().message(error_number);
    SCOPED_TRACE(expected);
    const testing::ChildOutcome child = testing::run_in_child([&] {
      if (!refuse_file_opens(error_number)) return std::string("no filter");
      const ScanOutcome refused = scan_with_workers(project.root(), {}, 4);
      return refused.result ? std::string("scanned") : display(refused.result.error());
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.text, "io error at " + project.root().string() + ": " + expected);
  }
}
#endif

#ifdef __linux__
// Short of descriptors from the start, while other reads hold some, a scan
// waits for them rather than fail at its root: calls of the MCP server scan
// side by side.
TEST(ScannerTest, AScanStartedShortOfDescriptorsWaitsForThoseHeldBesideIt) {
  testing::TempProject project({{"src/a.ts", "export const a = 1;\n"}, {"b.ts", "export const b = 2;\n"}});
  const testing::ChildOutcome child = testing::run_in_child([&] {
    const ScanOutcome with_room = scan_with_workers(project.root(), {}, 1);
    if (!with_room.result) return std::string("not scanned with room");
    // one for the root's handle, one for a read beside it
    return testing::run_while_held_descriptors_come_back({project.path("src/a.ts"), project.path("b.ts")}, [&] {
      const ScanOutcome short_of_room = scan_with_workers(project.root(), {}, 1);
      if (!short_of_room.result) return display(short_of_room.result.error());
      return short_of_room.result->files == with_room.result->files ? std::string("same") : std::string("differs");
    });
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.text, "same");
}
#endif

TEST(ScannerTest, ScannersSharingAPoolScanSideBySide) {
  testing::TempProject project;
  write_mixed_project(project);
  ScanOptions options;
  options.parse_budget = ParseBudget{std::chrono::milliseconds(500), std::chrono::microseconds(0)};
  const ScanOutcome alone = scan_with_workers(project.root(), options, 1);
  ASSERT_TRUE(alone.result);

  auto pool = std::make_shared<base::WorkPool>(4);
  std::vector<std::string> warnings[3];
  std::optional<base::Result<base::ScanResult, core::ScanError>> results[3];
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      Scanner scanner(options, [&, i](std::string_view line) { warnings[i].emplace_back(line); }, pool);
      results[i].emplace(scan_project(scanner, project.root()));
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(*results[i]);
    EXPECT_TRUE(**results[i] == *alone.result);
    EXPECT_EQ(warnings[i], alone.warnings);
  }
}

// A hook that throws ends the scan with its exception once every worker has
// stopped, whether its file was in a run of small ones or went out alone.
TEST(ScannerTest, AThrowingRecordHookEndsTheScanWithItsException) {
  testing::TempProject project;
  for (int i = 0; i < 100; ++i) project.write("src/f" + std::to_string(i) + ".ts", "export const a = 1;\n");
  project.write("src/large.ts", "export const b = [" + repeated("1, ", 30'000) + "];\n");
  for (const std::string thrower : {"f7.ts", "large.ts"}) {
    SCOPED_TRACE(thrower);
    Scanner scanner({}, [](std::string_view) {}, std::make_shared<base::WorkPool>(4));
    const RecordHook hook = [&](base::FileRecord& record, std::size_t) {
      if (record.path.filename() == thrower) throw std::runtime_error("hook failed");
    };
    EXPECT_THROW((void)scan_project(scanner, project.root(), hook), std::runtime_error);
  }
}

// The scan finds manifests and container files in the same pass as source
// files; they must be what a walk of their own finds, whatever the globs,
// links and ignore settings do to the source files.
TEST(ScannerTest, ManifestsAndContainerFilesAreThoseOfTheirOwnWalk) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"package.json", "{\"name\": \"root\"}"},
                                {"src/a.ts", ""},
                                {"src/app/composer.json", "{\"name\": \"acme/app\"}"},
                                {"big/package.json", "{\"name\": \"big\"}"},
                                {"big/huge.ts", std::string(3000, ' ')},
                                {"gen/package.json", "{\"name\": \"gen\"}"},
                                {"gen/Dockerfile", "FROM alpine\n"},
                                {".hidden/pyproject.toml", "[project]\nname = \"hidden\"\n"},
                                {".ignore", "gen/\n"},
                                {"outside/Dockerfile", "FROM python:3\n"},
                                {"outside/compose.yaml", "services:\n  a:\n    image: redis\n"}});
  fs::create_directory_symlink(project.path("outside"), project.path("linked"));
  struct Case {
    std::string name;
    std::vector<std::string> includes;
    std::vector<std::string> excludes;
    bool respect_ignore = true;
    bool follow_links = false;
  };
  const Case cases[] = {
      {"defaults", {}, {}},
      {"excluded directories", {}, {"src", "gen", "outside"}},
      {"includes", {"src/**", "gen/**"}, {}},
      {"links followed", {}, {}, true, true},
      {"ignore files off", {}, {}, false, false},
      {"everything", {"**"}, {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScanOptions options;
    options.includes = c.includes;
    options.excludes = c.excludes;
    options.respect_ignore = c.respect_ignore;
    options.follow_links = c.follow_links;
    options.max_file_size = 1000;
    Scanner scanner(options);
    base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
    ASSERT_TRUE(result);
    const base::ScanResult own = named_files_of_own_walk(project.root(), c.respect_ignore);
    EXPECT_EQ(result->manifests, own.manifests);
    EXPECT_EQ(result->strapi_schemas, own.strapi_schemas);
    EXPECT_EQ(result->docker, own.docker);
    EXPECT_FALSE(result->manifests.empty());
  }
}

}  // namespace tolvar::core
