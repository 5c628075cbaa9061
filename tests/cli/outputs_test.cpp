/*
 * Tests the helpers that manage the output directory: which file names count as generated,
 * removing stale generated outputs, removing temporary files left behind, and the summary lines
 * printed after a scan. Each removal test fills a temporary directory with a mix of the user's
 * files, generated names, links and directories. It opens the directory with LinkUse::PassOver,
 * runs one helper, and compares the names that survive. On Linux one test runs the removal in a
 * child process where dup is refused, to show that running out of descriptors fails the run
 * instead of reading as an empty listing.
 */
#include "cli/outputs.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/temp_project.h"
#ifdef __linux__
#include <sys/syscall.h>

#include <cerrno>

#include "support/child_process.h"
#include "support/refused_calls.h"
#endif

namespace tolvar::cli {
namespace {

using base::Result;

namespace fs = std::filesystem;

// Collects only the direct entries' file names, not subdirectory contents, into a sorted set, so
// the checks ignore the order the listing returns.
std::set<std::string> entry_names(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Matching is exact: "area-" followed by anything, even nothing, then ".md" counts, as "area-.md"
// shows. Another extension, another letter case, an added suffix or an added prefix makes the name
// the user's.
TEST(OutputsTest, GeneratedNamesAreExactAndCaseSensitive) {
  struct Case {
    const char* name;
    bool generated;
  };
  const Case cases[] = {
      {"conventions.md", true}, {"schemas.md", true},    {"context.md", true},      {"context.txt", true},
      {"context.json", true},   {"context.ndjson", true}, {"graph.txt", true},      {"infra.md", true},
      {"area-web.md", true},    {"area-.md", true},       {"area-x.txt", false},    {"area.md", false},
      {"CONTEXT.TXT", false},   {"Area-web.md", false},   {".gitkeep", false},      {"notes.md", false},
      {"context.md.bak", false}, {"xcontext.md", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_generated_name(c.name), c.generated);
  }
}

TEST(OutputsTest, StaleRemovalTakesOnlyGeneratedFilesNotWrittenNow) {
  testing::TempProject outside({{"target.md", "keep me"}});
  // The directories named schemas.md and infra.md carry generated names, but they must survive
  // because only files and links are removed.
  testing::TempProject dir({{".gitkeep", ""},
                            {"notes.md", "mine"},
                            {"CONTEXT.TXT", "mine"},
                            {"area-x.txt", "mine"},
                            {"area.md", "mine"},
                            {"conventions.md", "new"},
                            {"context.md", "new"},
                            {"context.json", "old"},
                            {"graph.txt", "old"},
                            {"area-.md", "old"},
                            {"area-api.md", "old"},
                            {"area-web.md", "new"},
                            {"schemas.md/inside.txt", "a directory is never ours"},
                            {"infra.md/.keep", ""}});
  // Links are made only where the platform allows them. One points at a file outside and one at a
  // directory outside, to show that removal deletes the link and never follows it.
  if (testing::can_make_links()) {
    fs::create_symlink(outside.path("target.md"), dir.path("context.txt"));
    fs::create_symlink(outside.root(), dir.path("context.ndjson"));
  }
  // Removing .keep turns infra.md into an empty directory, which must survive just as the
  // non-empty schemas.md does.
  fs::remove(dir.path("infra.md/.keep"));  // an empty directory stays too

  Result<base::OutputDirectory> opened = base::OutputDirectory::open(dir.root(), base::LinkUse::PassOver);
  ASSERT_TRUE(opened);
  // These three names were written by this run, so they are spared. context.json, graph.txt,
  // area-.md, area-api.md and the two links are generated names not in this list, so they go.
  ASSERT_TRUE(remove_stale_outputs(*opened, {"conventions.md", "context.md", "area-web.md"}));

  EXPECT_EQ(entry_names(dir.root()),
            (std::set<std::string>{".gitkeep", "CONTEXT.TXT", "area-web.md", "area-x.txt", "area.md",
                                   "context.md", "conventions.md", "infra.md", "notes.md", "schemas.md"}));
  // links went themselves; what they pointed at is untouched
  EXPECT_EQ(outside.read("target.md"), "keep me");
  EXPECT_EQ(dir.read("schemas.md/inside.txt"), "a directory is never ours");
}

#ifdef __linux__
// Stale documents left beside new ones would contradict them: a listing short
// of descriptors fails the run instead of passing for one with nothing to
// remove. Leftover temporary files can wait for a later run.
TEST(OutputsTest, StaleRemovalShortOfDescriptorsFails) {
  // Both the per-process limit (EMFILE) and the system-wide limit (ENFILE) are tried. The expected
  // text is the platform's message for that number, and it must equal the outermost context of the
  // returned error.
  for (const int error_number : {EMFILE, ENFILE}) {
    const std::string expected = std::generic_category().message(error_number);
    SCOPED_TRACE(expected);
    testing::TempProject dir({{"context.json", "old"}, {".tolvar-tmp-1", "half"}, {"context.md", "new"}});
    // The refusal filter is installed in a child process, so it does not stay on the test runner.
    // The child returns a string naming how far it got.
    const testing::ChildOutcome child = testing::run_in_child([&] {
      Result<base::OutputDirectory> opened = base::OutputDirectory::open(dir.root(), base::LinkUse::PassOver);
      if (!opened) return std::string("not opened");
      // the listing takes a descriptor of its own
      if (!testing::refuse_calls({{SYS_dup, error_number}})) return std::string("no filter");
      // The temporary-file cleanup runs under the same refusal, and its outcome is not checked;
      // .tolvar-tmp-1 is expected to remain for a later run.
      remove_leftover_temporaries(*opened);
      const Result<void> removed = remove_stale_outputs(*opened, {"context.md"});
      return removed ? std::string("removed") : base::outermost(removed.error());
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.text, expected);
    // The stale context.json is still there, which shows that the failed listing removed nothing.
    EXPECT_EQ(entry_names(dir.root()), (std::set<std::string>{".tolvar-tmp-1", "context.json", "context.md"}));
  }
}
#endif

// Only an interrupted run leaves temporary files; they are ours by their
// prefix, whatever follows it, but a directory or a mere prefix is not. The
// file a live write has in flight is not left over.
TEST(OutputsTest, LeftoverTemporaryFilesAreRemoved) {
  testing::TempProject outside({{"target", "keep me"}});
  // Only a file or link whose name is ".tolvar-tmp-" plus at least one more character is removed.
  // The bare prefix, the name without its dash, a name with text before the prefix, and a
  // directory all stay.
  testing::TempProject dir({{".tolvar-tmp-123", "half"},
                            {".tolvar-tmp-x", "half"},
                            {".tolvar-tmp-", "not ours"},
                            {".tolvar-tmp", "not ours"},
                            {"x.tolvar-tmp-1", "not ours"},
                            {".tolvar-tmp-dir/inside", "a directory is never ours"},
                            {"context.md", "old"}});
  // Where links can be made, this one carries the prefix and is removed as a link. Its target
  // outside the directory keeps its text, as the final check shows.
  if (testing::can_make_links()) fs::create_symlink(outside.path("target"), dir.path(".tolvar-tmp-9"));
  Result<base::OutputDirectory> opened = base::OutputDirectory::open(dir.root(), base::LinkUse::PassOver);
  ASSERT_TRUE(opened);
  // A file written but not yet put in place stands for a live write. The cleanup below must leave
  // it alone, so that put_in_place can still replace the old context.md with it.
  Result<base::PendingFile> in_flight = opened->new_file();
  ASSERT_TRUE(in_flight);
  ASSERT_TRUE(in_flight->write("new"));
  remove_leftover_temporaries(*opened);
  ASSERT_TRUE(in_flight->put_in_place("context.md"));
  EXPECT_EQ(entry_names(dir.root()),
            (std::set<std::string>{".tolvar-tmp", ".tolvar-tmp-", ".tolvar-tmp-dir", "context.md", "x.tolvar-tmp-1"}));
  // Reading "new" shows that the pending file survived the cleanup and took the place of the old
  // context.md.
  EXPECT_EQ(dir.read("context.md"), "new");
  EXPECT_EQ(outside.read("target"), "keep me");
}

TEST(OutputsTest, SummaryNamesWhatWasWritten) {
  const std::vector<std::string> tip = {"", "  Tip: re-run with --full to also emit context.txt and context.ndjson",
                                        "       for MCP servers and scripts."};
  const std::string conventions =
      "  conventions.md  - primary; attach to your AI chat for stack/architecture questions";
  const std::string schemas = "  schemas.md      - attach to your AI chat for data/API questions";
  const std::string index = "  context.md      - index pointing at the files above";

  // The first case lists the directory, conventions, schemas and index lines, followed by the
  // three-line tip that suggests --full.
  std::vector<std::string> expected = {"tolvar: wrote " + testing::native_separators("./.tolvar") + "/", conventions, schemas, index};
  expected.insert(expected.end(), tip.begin(), tip.end());
  EXPECT_EQ(scan_summary(".", true, false, {}, true), expected);

  // the root stays as given; only the join is the platform's
  expected = {"tolvar: wrote /srv/app" + testing::native_separators("/") + ".tolvar/", conventions, index};
  expected.insert(expected.end(), tip.begin(), tip.end());
  EXPECT_EQ(scan_summary("/srv/app", false, false, {}, false), expected);

  // With the third argument set, the tip is dropped and the two tool-only files are listed in its
  // place.
  EXPECT_EQ(scan_summary("proj", false, true, {}, false),
            (std::vector<std::string>{"tolvar: wrote " + testing::native_separators("proj/.tolvar") + "/", conventions, index,
                                      "  context.txt     - compact columnar facts (AI-primary, tool-only)",
                                      "  context.ndjson  - structured facts as JSON (tool-only)"}));

  // with areas but no container file there is no infra.md line
  const std::vector<format::Area> areas = {{"apps-web", "apps/web", "apps/web", {0}, {}},
                                           {"other", "other", "(unassigned)", {}, {0}}};
  // Each area adds an indented line built from its first two fields, and the index line becomes a
  // count of the areas; the "(unassigned)" field does not appear.
  EXPECT_EQ(scan_summary("proj", false, true, areas, false),
            (std::vector<std::string>{"tolvar: wrote " + testing::native_separators("proj/.tolvar") + "/", conventions,
                                      "  context.md      - navigation across 2 sub-project area(s)",
                                      "    area-apps-web.md - apps/web", "    area-other.md - other",
                                      "  context.txt     - compact columnar facts (AI-primary, tool-only)",
                                      "  context.ndjson  - structured facts as JSON (tool-only)"}));
}

}  // namespace
}  // namespace tolvar::cli
