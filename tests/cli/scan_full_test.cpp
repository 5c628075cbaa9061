/*
 * Checks the --full flag of scan. With it, the default documents are followed by context.txt and
 * context.ndjson, which are compared with golden copies, and a later run without it removes both.
 * A directory placed where context.txt belongs shows the write order and that a failed write stops
 * the run. With --format json only context.json is written whatever --full says.
 */
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

// The documents part of the summary comes first; either full_lines or tip_lines follow it.
const std::string documents_lines =
    "tolvar: wrote machine/.tolvar/\n"
    "  conventions.md  - primary; attach to your AI chat for stack/architecture questions\n"
    "  schemas.md      - attach to your AI chat for data/API questions\n"
    "  context.md      - index pointing at the files above\n";
const std::string full_lines =
    "  context.txt     - compact columnar facts (AI-primary, tool-only)\n"
    "  context.ndjson  - structured facts as JSON (tool-only)\n";
const std::string tip_lines =
    "\n"
    "  Tip: re-run with --full to also emit context.txt and context.ndjson\n"
    "       for MCP servers and scripts.\n";

bool exists_at(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, and any status error gives false instead of throwing.
  return fs::exists(fs::symlink_status(path, error));
}

// The root is given with a trailing separator, as the golden texts show it.
TEST(ScanFullTest, FullWritesTheMachineFormatsAndALaterRunRemovesThem) {
  TempProject work;
  fs::copy(fs::path(TOLVAR_SOURCE_DIR) / "tests" / "fixtures" / "machine", work.path("machine"),
           fs::copy_options::recursive);

  // Despite the trailing slash in "machine/", the summary shows machine/.tolvar/ with no doubled
  // separator.
  const RunResult full = run_tolvar({"scan", "machine/", "--full"}, work.root());
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.out, "");
  // No tip is printed when --full was given.
  EXPECT_EQ(full.err, documents_lines + full_lines);
  expect_golden(work.read("machine/.tolvar/context.txt"), "machine/context.txt");
  expect_golden(work.read("machine/.tolvar/context.ndjson"), "machine/context.ndjson");

  const RunResult plain = run_tolvar({"scan", "machine/"}, work.root());
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, documents_lines + tip_lines);
  // A run without --full removes both machine files while the documents stay.
  EXPECT_FALSE(exists_at(work.path("machine/.tolvar/context.txt")));
  EXPECT_FALSE(exists_at(work.path("machine/.tolvar/context.ndjson")));
  EXPECT_TRUE(exists_at(work.path("machine/.tolvar/conventions.md")));
}

// The machine formats come after the documents, context.txt first; a
// failed write ends the run with what came before it written and nothing
// removed.
TEST(ScanFullTest, AFailedWriteOfTheCompactFactsStopsBeforeTheNdjson) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"},
                       {".tolvar/context.txt/keep", ""},
                       {".tolvar/graph.txt", "old graph\n"}});
  const RunResult run = run_tolvar({"scan", "--full"}, project.root());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: Is a directory\n");
  EXPECT_TRUE(exists_at(project.path(".tolvar/conventions.md")));
  EXPECT_TRUE(exists_at(project.path(".tolvar/context.md")));
  // context.ndjson is never written because it comes after context.txt.
  EXPECT_FALSE(exists_at(project.path(".tolvar/context.ndjson")));
  // graph.txt is intact: a failed write ends the run before any clean-up.
  EXPECT_EQ(project.read(".tolvar/graph.txt"), "old graph\n");
}

// The single-document mode writes one file whatever --full says.
TEST(ScanFullTest, FullChangesNothingInTheSingleDocumentMode) {
  TempProject project({{"src/a.ts", "export const a = 1;\n"}});
  const RunResult run = run_tolvar({"scan", "--full", "--format", "json"}, project.root());
  EXPECT_EQ(run.status, 0);
  // The summary is a single line naming the one file written.
  EXPECT_EQ(run.err, "tolvar: wrote ./.tolvar/context.json\n");
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(project.path(".tolvar"))) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"context.json"});
}

}  // namespace
}  // namespace tolvar::testing
