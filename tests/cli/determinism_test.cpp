#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

using Files = std::vector<std::pair<std::string, std::string>>;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Where two texts first differ: the line number (from 1) and both lines;
// empty when they are equal. Whole documents are too long to print.
std::string first_difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::istringstream left(a);
  std::istringstream right(b);
  std::string line_a;
  std::string line_b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(left, line_a));
    const bool more_b = static_cast<bool>(std::getline(right, line_b));
    if (!more_a) line_a = "(end)";
    if (!more_b) line_b = "(end)";
    if (line_a != line_b || !more_a || !more_b) {
      return "line " + std::to_string(line) + ":\n  first:  " + line_a + "\n  second: " + line_b;
    }
  }
}

// Every fixture project side by side, plus what makes ties likely: files and
// symbols of the same name in several directories, and two dictionaries in
// nested directories that give the same label by different entries.
Files fixture_files() {
  Files files;
  const fs::path fixtures = fs::path(TOLVAR_SOURCE_DIR) / "tests" / "fixtures";
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fixtures)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back("project/" + fs::relative(entry.path(), fixtures).generic_string(), slurp(entry.path()));
  }
  for (const char* dir : {"a", "b", "b/c", "d"}) {
    const std::string base = std::string("project/twins/") + dir;
    files.emplace_back(base + "/index.ts", "export function load() {}\nexport class Store {}\n");
    files.emplace_back(base + "/routes.py", "def load():\n    pass\n\nclass Store:\n    pass\n");
    files.emplace_back(base + "/package.json", "{\"name\": \"twin\", \"dependencies\": {\"express\": \"^4\"}}\n");
    files.emplace_back(base + "/Dockerfile", "FROM node:20\nEXPOSE 3000\n");
  }
  files.emplace_back("project/.gitignore", "twins/d/\n");
  files.emplace_back("dicts/one/load.yaml",
                     "name: one\nentries:\n  - {pattern: load, match: symbol-name, tag: loader, confidence: high}\n");
  files.emplace_back("dicts/two/load.yaml",
                     "name: two\nentries:\n  - {pattern: lo*, kind: glob, match: symbol-name, tag: loader}\n");
  std::sort(files.begin(), files.end());
  return files;
}

// Where the two copies go: a memory file system lists a directory's entries
// newest first, so the creation order shows in the listing; most disk file
// systems list by a hash of the name whatever the order.
fs::path copies_base() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return ::testing::TempDir();
}

struct Copy {
  fs::path root;
  ~Copy() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

void write_in_order(const fs::path& root, const Files& files) {
  for (const auto& [relative, content] : files) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << content;
  }
}

// The names of every directory's entries in listing order, directory by directory.
std::vector<std::string> listing(const fs::path& root) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    names.push_back(fs::relative(entry.path(), root).generic_string());
  }
  return names;
}

// Every output of the scans of one copy: the documents of a full scan (the
// chat documents, the area documents, the compact and NDJSON facts), the
// JSON snapshot, the single Markdown document, and what each run printed.
std::map<std::string, std::string> scan_outputs(const fs::path& root) {
  std::map<std::string, std::string> outputs;
  const fs::path project = root / "project";
  const std::vector<std::string> dicts = {"--dict-dir", (root / "dicts").string()};

  std::vector<std::string> args = {"scan", ".", "--full"};
  args.insert(args.end(), dicts.begin(), dicts.end());
  RunResult run = run_tolvar(args, project);
  EXPECT_EQ(run.status, 0) << run.err;
  outputs["scan stdout"] = run.out;
  outputs["scan stderr"] = run.err;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(project / ".tolvar")) {
    if (entry.is_regular_file()) outputs[fs::relative(entry.path(), project).generic_string()] = slurp(entry.path());
  }

  args = {"scan", ".", "--format", "json", "--out", "../snapshot.json"};
  args.insert(args.end(), dicts.begin(), dicts.end());
  run = run_tolvar(args, project);
  EXPECT_EQ(run.status, 0) << run.err;
  outputs["json stdout"] = run.out;
  outputs["json stderr"] = run.err;
  outputs["snapshot.json"] = slurp(root / "snapshot.json");

  args = {"scan", ".", "--format", "markdown", "--out", "../context.md"};
  args.insert(args.end(), dicts.begin(), dicts.end());
  run = run_tolvar(args, project);
  EXPECT_EQ(run.status, 0) << run.err;
  outputs["markdown stdout"] = run.out;
  outputs["markdown stderr"] = run.err;
  outputs["context.md"] = slurp(root / "context.md");
  return outputs;
}

TEST(DeterminismTest, OutputsDoNotDependOnTheOrderEntriesAreListedIn) {
  const Files files = fixture_files();
  Files reversed = files;
  std::reverse(reversed.begin(), reversed.end());
  const std::string stem = "tolvar-order-" + std::to_string(::getpid());
  const Copy forward{copies_base() / (stem + "-forward")};
  const Copy backward{copies_base() / (stem + "-backward")};
  write_in_order(forward.root, files);
  write_in_order(backward.root, reversed);

  const std::map<std::string, std::string> first = scan_outputs(forward.root);
  const std::map<std::string, std::string> second = scan_outputs(backward.root);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, text] : first) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(second.count(name));
    EXPECT_EQ(first_difference(text, second.at(name)), "");
  }
  EXPECT_GT(first.at("snapshot.json").size(), 1000u);
  EXPECT_TRUE(first.count(".tolvar/context.ndjson"));
  EXPECT_TRUE(first.count(".tolvar/context.txt"));

  if (listing(forward.root) == listing(backward.root)) {
    GTEST_SKIP() << "this file system lists both copies in the same order, so the comparison shows little";
  }
}

}  // namespace
}  // namespace tolvar::testing
