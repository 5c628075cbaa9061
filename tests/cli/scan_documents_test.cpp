/*
 * Runs the scan command in its default document mode and checks what is written to .tolvar, what
 * is removed and what is left alone, along with the summary on stderr. summary builds the expected
 * stderr text from a root and whether schemas.md is due, and entry_names and exists_at inspect the
 * results. Fixture projects are copied into a temporary work area and compared with golden
 * documents. Small inline trees show that root and dictionary failures write nothing, that a
 * blocked output stops the run part way, and that clean-up removes only generated names.
 */
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/golden.h"
#include "support/temp_project.h"

namespace tolvar::testing {
namespace {

namespace fs = std::filesystem;

using Names = std::set<std::string>;

const std::string summary_head = "  conventions.md  - primary; attach to your AI chat for stack/architecture questions\n";
const std::string summary_schemas = "  schemas.md      - attach to your AI chat for data/API questions\n";
const std::string summary_tail =
    "  context.md      - index pointing at the files above\n"
    "\n"
    "  Tip: re-run with --full to also emit context.txt and context.ndjson\n"
    "       for MCP servers and scripts.\n";

std::string summary(const std::string& dir, bool schemas) {
  // dir is printed as given and followed by '/', so "laravel/.tolvar" shows as "laravel/.tolvar/";
  // the schemas line appears only when schemas is true.
  return "tolvar: wrote " + dir + "/\n" + summary_head + (schemas ? summary_schemas : "") + summary_tail;
}

Names entry_names(const fs::path& dir) {
  Names names;
  // This overload has no error_code, so it throws filesystem_error when dir is missing; callers
  // expect the directory to exist.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

bool exists_at(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link still counts as present, and a
  // failure to read the status gives false instead of throwing.
  return fs::exists(fs::symlink_status(path, error));
}

// A copy of tests/fixtures/<name> at <work>/<name>, since a scan writes into
// the project it scans.
void copy_fixture(const std::string& name, const TempProject& work) {
  // The copy lands under work.path(name), so the scan gets name as a relative root and the summary
  // shows name/.tolvar.
  fs::copy(fs::path(TOLVAR_SOURCE_DIR) / "tests" / "fixtures" / name, work.path(name), fs::copy_options::recursive);
}

TEST(ScanDocumentsTest, FixtureProjectsGetTheirDocumentsAndSummary) {
  // Each fixture gets a fresh TempProject, so no run sees another's output.
  for (const char* name : {"nextjs", "express", "laravel", "django", "strapi"}) {
    SCOPED_TRACE(name);
    TempProject work;
    copy_fixture(name, work);
    const RunResult run = run_tolvar({"scan", name}, work.root());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // All five fixtures are expected to yield schemas, so their summaries carry the schemas.md
    // line.
    EXPECT_EQ(run.err, summary(std::string(name) + "/.tolvar", true));
    const fs::path dir = work.path(name) / ".tolvar";
    EXPECT_EQ(entry_names(dir), (Names{"context.md", "conventions.md", "schemas.md"}));
    for (const char* document : {"conventions.md", "schemas.md", "context.md"}) {
      expect_golden(work.read(std::string(name) + "/.tolvar/" + document), std::string(name) + "/" + document);
    }
  }
}

TEST(ScanDocumentsTest, AnEmptyProjectGetsNoSchemasFile) {
  TempProject project;
  const RunResult run = run_tolvar({"scan"}, project.root());
  EXPECT_EQ(run.status, 0);
  // An empty project yields no schemas, so schemas.md is not written and its summary line is left
  // out.
  EXPECT_EQ(run.err, summary("./.tolvar", false));
  EXPECT_EQ(entry_names(project.path(".tolvar")), (Names{"context.md", "conventions.md"}));
  expect_golden(project.read(".tolvar/conventions.md"), "empty/conventions.md");
  expect_golden(project.read(".tolvar/context.md"), "empty/context.md");
}

TEST(ScanDocumentsTest, StaleGeneratedFilesGoAndTheUsersStay) {
  TempProject project;
  copy_fixture("laravel", project);
  for (const char* name : {".gitkeep", "notes.md", "CONTEXT.TXT", "area-x.txt", "schemas.md", "context.json",
                           "context.txt", "context.ndjson", "graph.txt", "infra.md", "area-api.md", "area-.md"}) {
    project.write(std::string("laravel/.tolvar/") + name, "from an earlier run\n");
  }
  // A directory under a generated-looking name is not a generated file and must stay.
  fs::create_directory(project.path("laravel/.tolvar/area-dir.md"));

  // without schemas.md the summary leaves its line out, though an old one was there
  const RunResult run = run_tolvar({"scan", "laravel", "--no-schemas", "--split", "never"}, project.root());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, summary("laravel/.tolvar", false));
  // Kept: .gitkeep, notes.md, CONTEXT.TXT (case differs), area-x.txt (not .md) and the area-dir.md
  // directory. Removed: schemas.md, context.json, context.txt, context.ndjson, graph.txt,
  // infra.md, area-api.md and area-.md.
  EXPECT_EQ(entry_names(project.path("laravel/.tolvar")),
            (Names{".gitkeep", "CONTEXT.TXT", "area-dir.md", "area-x.txt", "context.md", "conventions.md",
                   "notes.md"}));
  EXPECT_EQ(project.read("laravel/.tolvar/notes.md"), "from an earlier run\n");
  expect_golden(project.read("laravel/.tolvar/context.md"), "laravel/context.md");
}

TEST(ScanDocumentsTest, FailuresBeforeWritingLeaveEverythingAsItWas) {
  // The earlier context.md lets each failing run be checked for leaving output untouched;
  // broken.yaml holds an unclosed flow sequence.
  TempProject project({{"src/a.ts", "export const a = 1;\n"},
                       {".tolvar/context.md", "earlier\n"},
                       {"dicts/broken.yaml", "name: [\n"}});

  const RunResult missing_root = run_tolvar({"scan", "absent"}, project.root());
  EXPECT_EQ(missing_root.status, 1);
  // Error chains print the top message, a blank line, "Caused by:", then each cause indented and
  // numbered from 0.
  EXPECT_EQ(missing_root.err,
            "Error: scanning absent\n\nCaused by:\n"
            "    0: walk error: IO error for operation on absent: No such file or directory\n"
            "    1: IO error for operation on absent: No such file or directory\n");
  // A failed scan of a missing root must not create it.
  EXPECT_FALSE(exists_at(project.path("absent")));

  const RunResult broken_dictionaries = run_tolvar({"scan", "--dict-dir", "dicts"}, project.root());
  EXPECT_EQ(broken_dictionaries.status, 1);
  EXPECT_EQ(broken_dictionaries.err,
            "Error: loading dictionaries from dicts\n\nCaused by:\n"
            "    0: parsing dictionary dicts/broken.yaml\n"
            "    1: did not find expected node content at line 2 column 1, while parsing a flow node at line 2 "
            "column 1\n");
  // A dictionary that fails to parse stops the run before anything is written, so context.md still
  // reads "earlier".
  EXPECT_EQ(entry_names(project.path(".tolvar")), Names{"context.md"});
  EXPECT_EQ(project.read(".tolvar/context.md"), "earlier\n");

  // a dictionary directory that is not there leaves the built-in set in force
  const RunResult missing_dictionaries = run_tolvar({"scan", "--dict-dir", "nowhere"}, project.root());
  EXPECT_EQ(missing_dictionaries.status, 0);
  // With only a.ts to scan there is no schemas line.
  EXPECT_EQ(missing_dictionaries.err, summary("./.tolvar", false));
}

TEST(ScanDocumentsTest, AnUnwritableOutputLosesNothing) {
  // .tolvar taken by a file of the user's: nothing can be written, and the file stays
  TempProject blocked({{"src/a.ts", "export const a = 1;\n"}, {".tolvar", "user data\n"}});
  const RunResult refused = run_tolvar({"scan"}, blocked.root());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: Not a directory\n");
  EXPECT_EQ(blocked.read(".tolvar"), "user data\n");

  // schemas.md cannot be written: conventions.md is new, the rest as before,
  // no clean-up and no summary
  TempProject project({{"routes.php", "<?php\nRoute::get('/a', fn () => 1);\n"},
                       {".tolvar/conventions.md", "old conventions\n"},
                       {".tolvar/context.md", "old index\n"},
                       {".tolvar/graph.txt", "old graph\n"},
                       {".tolvar/schemas.md/keep", ""}});
  const RunResult failed = run_tolvar({"scan"}, project.root());
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Error: Is a directory\n");
  // conventions.md is written before schemas.md, so it already holds new content when the schemas
  // write fails.
  EXPECT_TRUE(project.read(".tolvar/conventions.md").starts_with("# Tolvar conventions\n"));
  EXPECT_EQ(project.read(".tolvar/context.md"), "old index\n");
  EXPECT_EQ(project.read(".tolvar/graph.txt"), "old graph\n");
  // schemas.md is still the directory and graph.txt was not cleaned up, because the run ends at
  // the failed write.
  EXPECT_EQ(entry_names(project.path(".tolvar")), (Names{"context.md", "conventions.md", "graph.txt", "schemas.md"}));
}

}  // namespace
}  // namespace tolvar::testing
