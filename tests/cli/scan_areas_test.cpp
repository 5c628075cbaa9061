/*
 * Runs the scan command on a copied monorepo fixture and on small generated trees, and checks how
 * the output is split into per-area documents. Each test checks the summary on stderr, the exact
 * set of names left in .tolvar and, where given, golden copies of the area texts. Every run goes
 * through scan, which clears TOLVAR_DICT_DIR so only the built-in dictionaries apply. The tests
 * also cover what a later unsplit run removes, how a failed area write stops the run part way, and
 * how area file names and titles are built from awkward directory names.
 */
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

using NameSet = std::set<std::string>;

// The names in the project's .tolvar directory.
NameSet output_names(const TempProject& project) {
  NameSet names;
  std::error_code error;
  // The error_code overload keeps a missing .tolvar from throwing: the loop then sees no entries
  // and the set comes back empty.
  for (const fs::directory_entry& entry : fs::directory_iterator(project.path(".tolvar"), error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A copy of tests/fixtures/monorepo: two sub-projects (apps/web with a
// nested manifest, services/api), loose files, a Dockerfile and a compose file.
void copy_monorepo(const TempProject& project) {
  // The copy goes into the temporary project because a scan writes into the tree it scans, and the
  // fixture under the source tree must stay as it is.
  fs::copy(fs::path(TOLVAR_SOURCE_DIR) / "tests" / "fixtures" / "monorepo", project.root(),
           fs::copy_options::recursive);
}

// The built-in dictionaries, whatever the environment running the tests says.
RunResult scan(const TempProject& project, const std::vector<std::string>& extra_args = {}) {
  std::vector<std::string> args{"scan"};
  // Extra arguments follow "scan", so a caller can add a root and flags after the subcommand.
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  return run_tolvar(args, project.root(), {"TOLVAR_DICT_DIR="});
}

// Ends every successful summary here because none of these runs passes --full.
const std::string tip =
    "\n"
    "  Tip: re-run with --full to also emit context.txt and context.ndjson\n"
    "       for MCP servers and scripts.\n";

TEST(ScanAreasTest, MonorepoGetsANavigationIndexAreaDocumentsAndInfra) {
  TempProject project;
  copy_monorepo(project);
  // left by an earlier run that found other areas, and a file of the user's
  project.write(".tolvar/area-old.md", "stale\n");
  project.write(".tolvar/notes.md", "mine\n");

  const RunResult run = scan(project);
  ASSERT_EQ(run.status, 0) << run.err;
  // Nothing goes to stdout; the whole summary is on stderr.
  EXPECT_EQ(run.out, "");
  // The three counted areas are apps/web, services/api and the catch-all other for files outside
  // both; infra.md is listed with them but not counted.
  EXPECT_EQ(run.err,
            "tolvar: wrote " + native_separators("./.tolvar") + "/\n" +
            "  conventions.md  - primary; attach to your AI chat for stack/architecture questions\n"
            "  schemas.md      - attach to your AI chat for data/API questions\n"
            "  context.md      - navigation across 3 sub-project area(s)\n"
            "    area-apps-web.md - apps/web\n"
            "    area-services-api.md - services/api\n"
            "    area-other.md - other\n"
            "    infra.md - cross-cutting Docker / Compose config\n" +
                tip);
  // area-old.md is gone and notes.md is kept, next to the six generated files.
  EXPECT_EQ(output_names(project), (NameSet{"area-apps-web.md", "area-other.md", "area-services-api.md",
                                            "context.md", "conventions.md", "infra.md", "notes.md", "schemas.md"}));
  for (const char* name : {"context.md", "area-apps-web.md", "area-services-api.md", "area-other.md", "infra.md"}) {
    SCOPED_TRACE(name);
    // Golden names carry the monorepo/ prefix so each file is compared with its own stored copy.
    expect_golden(project.read(std::string(".tolvar/") + name), std::string("monorepo/") + name);
  }

  // without a split, context.md is the plain index and the area files go
  const RunResult single = scan(project, {".", "--split", "never", "--no-schemas"});
  ASSERT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(single.err,
            "tolvar: wrote " + native_separators("./.tolvar") + "/\n" +
            "  conventions.md  - primary; attach to your AI chat for stack/architecture questions\n"
            "  context.md      - index pointing at the files above\n" +
                tip);
  // Area files, infra.md and schemas.md are no longer produced, so this run removes them; only the
  // user's notes.md survives beside the two documents.
  EXPECT_EQ(output_names(project), (NameSet{"context.md", "conventions.md", "notes.md"}));
  // rfind with start position 0 can only match at the very start, so a result of 0 means the file
  // begins with the index heading.
  EXPECT_EQ(project.read(".tolvar/context.md").rfind("# Tolvar context index\n", 0), 0u);
}

// An area file that cannot be written ends the run there: the files before it
// are new, nothing after it is written, nothing stale is removed, no summary.
TEST(ScanAreasTest, AFailedAreaWriteStopsTheRun) {
  TempProject project;
  copy_monorepo(project);
  // A file under area-services-api.md makes that name a non-empty directory, so writing the area
  // document there fails.
  project.write(".tolvar/area-services-api.md/keep", "");
  project.write(".tolvar/area-old.md", "stale\n");

  const RunResult run = scan(project);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: " + directory_in_the_way_message() + "\n");
  // Going by these names, conventions.md, schemas.md and context.md come first, then the areas in
  // summary order. So area-apps-web.md exists, area-other.md and infra.md never get written, and
  // area-old.md survives because clean-up would only follow the writes.
  EXPECT_EQ(output_names(project), (NameSet{"area-apps-web.md", "area-old.md", "area-services-api.md", "context.md",
                                            "conventions.md", "schemas.md"}));
  // context.md already holds the navigation text, so it is written before any area file.
  EXPECT_TRUE(project.read(".tolvar/context.md").starts_with("# Tolvar navigation\n"));
}

TEST(ScanAreasTest, CollidingSlugsNameDistinctAreaFiles) {
  const std::string manifest = "{\"name\": \"x\"}\n";
  // apps/web and apps-web both slug to apps-web, and the directory other meets the unassigned area
  // also called other. The second of each pair gets a -2 suffix, in summary order.
  TempProject project({{"apps/web/package.json", manifest},
                       {"apps-web/package.json", manifest},
                       {"other/package.json", manifest},
                       {"apps/web/a.ts", "export const a = 1;\n"},
                       {"loose.ts", "export const b = 2;\n"}});
  const RunResult run = scan(project, {"--no-schemas"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "tolvar: wrote " + native_separators("./.tolvar") + "/\n" +
            "  conventions.md  - primary; attach to your AI chat for stack/architecture questions\n"
            "  context.md      - navigation across 4 sub-project area(s)\n"
            "    area-apps-web.md - apps/web\n"
            "    area-apps-web-2.md - apps-web\n"
            "    area-other.md - other\n"
            "    area-other-2.md - other\n" +
                tip);
  EXPECT_EQ(output_names(project), (NameSet{"area-apps-web-2.md", "area-apps-web.md", "area-other-2.md",
                                            "area-other.md", "context.md", "conventions.md"}));
  // The unassigned area holds only loose.ts: one file, no manifest, its path shown as (unassigned)
  // and its stack found from that file alone.
  EXPECT_EQ(project.read(".tolvar/area-other-2.md"),
            "# Tolvar area: other\n"
            "\n"
            "Path: `(unassigned)` | (no manifest) | 1 file(s)\n"
            "\n"
            "## Stack\n"
            "- **Languages**: typescript\n");
}

#ifndef _WIN32  // Windows names hold no line break
TEST(ScanAreasTest, ALineBreakInADirectoryNameWritesNoLineOfItsOwn) {
  const std::string manifest = "{\"name\": \"x\"}\n";
  // The directory name holds a line break followed by a heading marker, and no output file may let
  // it start a line of its own.
  TempProject project({{"web\n# INJECTED/package.json", manifest},
                       {"web\n# INJECTED/a.ts", "export const a = 1;\n"},
                       {"api/package.json", manifest}});
  const RunResult run = scan(project, {"--no-schemas"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The slug of "web\n# INJECTED" is web---injected: lower case, with the line break, the '#' and
  // the space each turned into '-'.
  EXPECT_EQ(output_names(project),
            (NameSet{"area-api.md", "area-web---injected.md", "context.md", "conventions.md"}));
  for (const std::string& name : output_names(project)) {
    SCOPED_TRACE(name);
    // Every output file is searched, not just the area file, since the name also reaches
    // context.md.
    EXPECT_EQ(project.read(".tolvar/" + name).find("\n# INJECTED"), std::string::npos);
  }
  EXPECT_TRUE(
      project.read(".tolvar/area-web---injected.md").starts_with("# Tolvar area: web # INJECTED\n\nPath: "));
  // The context.md entry uses the same one-line form both as the bold label and as the code-quoted
  // path.
  EXPECT_NE(project.read(".tolvar/context.md").find("- **web # INJECTED** (`web # INJECTED`) -> "), std::string::npos);
}
#endif

}  // namespace
}  // namespace tolvar::testing
