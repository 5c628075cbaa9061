/*
 * Compares a rendered text with a golden file under tests/golden, or rewrites the file when
 * TOLVAR_UPDATE_GOLDEN is "1". On Windows a ".windows" variant is read in place of the common file
 * whenever it exists. When the texts differ, the failure message shows up to ten differing lines.
 */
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

// getline drops each line feed and yields no empty line after a final one, so texts that differ
// only there give equal lists; a CR stays inside its line.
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
  // When no listed line differs, the texts must differ only in CRs or the final line feed.
  if (shown == 0) report << "(line ends or final line feed differ)\n";
  return report.str();
}

// tests/golden/<name>, or its Windows form.
fs::path golden_file(const std::string& name, bool windows) {
  fs::path file = fs::path(TOLVAR_SOURCE_DIR) / "tests" / "golden" / name;
  // For example, "machine/triples.txt" becomes "machine/triples.windows.txt".
  if (windows) file.replace_extension(".windows" + file.extension().string());
  return file;
}

// Read in binary mode so line ends are not translated; a missing file reads as empty.
std::string read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

void expect_golden(const std::string& actual, const std::string& name) {
  const fs::path common = golden_file(name, false);
#ifdef _WIN32
  const fs::path windows = golden_file(name, true);
#endif
  const char* update = std::getenv("TOLVAR_UPDATE_GOLDEN");
  // Only the exact value "1" enables updating. In that mode nothing is compared, so the test
  // passes after writing.
  if (update != nullptr && std::string(update) == "1") {
    fs::path target = common;
#ifdef _WIN32
    // only what differs from the common document gets a file of its own
    if (!fs::exists(common) || read_whole(common) != actual) {
      target = windows;
    } else {
      // When the text matches the common file, a leftover Windows variant is removed so it cannot
      // shadow the common file later.
      fs::remove(windows);
    }
#endif
    fs::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary | std::ios::trunc) << actual;
    return;
  }
  fs::path file = common;
#ifdef _WIN32
  if (fs::exists(windows)) file = windows;
#endif
  // ASSERT stops here so a missing file is reported as missing rather than as a difference.
  ASSERT_TRUE(fs::exists(file)) << "missing golden file " << file << " (run with TOLVAR_UPDATE_GOLDEN=1)";
  const std::string expected = read_whole(file);
  EXPECT_TRUE(expected == actual) << "golden " << file.filename().string() << " differs:\n"
                                  << describe_difference(expected, actual);
}

}  // namespace tolvar::testing
