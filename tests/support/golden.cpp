#include "support/golden.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace tolvar::testing {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A short report of the first differing lines; enough to see what moved.
std::string describe_difference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = split_lines(expected);
  const std::vector<std::string> got = split_lines(actual);
  std::ostringstream report;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 10; ++i) {
    const std::string* w = i < want.size() ? &want[i] : nullptr;
    const std::string* g = i < got.size() ? &got[i] : nullptr;
    if (w && g && *w == *g) continue;
    report << "line " << (i + 1) << ":\n  - " << (w ? *w : "<none>") << "\n  + " << (g ? *g : "<none>") << "\n";
    ++shown;
  }
  if (shown == 0) report << "(line ends or final line feed differ)\n";
  return report.str();
}

}  // namespace

void expect_golden(const std::string& actual, const std::string& name) {
  const fs::path file = fs::path(TOLVAR_SOURCE_DIR) / "tests" / "golden" / name;
  const char* update = std::getenv("TOLVAR_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << actual;
    return;
  }
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << file << " (run with TOLVAR_UPDATE_GOLDEN=1)";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string expected = text.str();
  EXPECT_TRUE(expected == actual) << "golden " << name << " differs:\n" << describe_difference(expected, actual);
}

}  // namespace tolvar::testing
