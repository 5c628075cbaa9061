// The dictionary step of `scan`, run with the real binary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::cli {

namespace {

namespace fs = std::filesystem;

// Builds a YAML dictionary whose name and only tag are both the label, matched by the filename
// page.tsx. A loaded dictionary therefore marks the project's app/page.tsx with its own label,
// which shows which source was used.
std::string dictionary_giving(const std::string& label) {
  return "name: " + label + "\nentries:\n  - {pattern: page.tsx, match: filename, tag: " + label + "}\n";
}

// This is a plain substring search on the JSON text, so it depends on the snapshot writing one
// space after the colon. It is true if any entry anywhere carries the label.
bool has_label(const std::string& json, const std::string& label) {
  return json.find("\"label\": \"" + label + "\"") != std::string::npos;
}

}  // namespace

// The program is copied into a folder whose name is not ASCII, so that
// finding the folder beside it takes the system's own form of its path.
TEST(DictionariesTest, SearchesFlagThenVariableThenWorkingDirectoryThenBesideTheProgram) {
  // Each place a dictionary can come from holds a folder giving a distinct label: beside the
  // copied program, work/dictionaries under a working directory, the folder named by the
  // environment variable, and the folder named by the flag.
  testing::TempProject tree({
      {"project/app/page.tsx", "export default function Page() { return null; }\n"},
      {"b\xc3\xafn/dictionaries/beside.yaml", dictionary_giving("from-beside")},
      {"work/dictionaries/cwd.yaml", dictionary_giving("from-cwd")},
      {"env/env.yaml", dictionary_giving("from-env")},
      {"flag/flag.yaml", dictionary_giving("from-flag")},
  });
  // elsewhere has no dictionaries folder, so a run from there falls through to the folder beside
  // the program.
  fs::create_directories(tree.path("elsewhere"));
  // The copy keeps whatever extension the built binary has, so it still runs where an extension is
  // needed.
  const fs::path program = tree.path("b\xc3\xafn/tolvar") += fs::path(TOLVAR_BINARY).extension();
  fs::copy_file(TOLVAR_BINARY, program);
  // owner_all gives the owner read, write and execute, so the copy can be started.
  fs::permissions(program, fs::perms::owner_all);

  const std::string env_dir = tree.path("env").string();
  const std::string missing = tree.path("missing").string();
  const std::string flag_dir = tree.path("flag").string();
  struct Case {
    const char* cwd;
    std::string env;                 // empty: treated as unset
    std::vector<std::string> extra;  // further arguments
    const char* label;               // the one dictionary label expected on the page
  };
  // Read together, the rows give the order of the search. The flag beats the variable, and the
  // variable beats the working directory. A variable naming a missing folder is passed over to the
  // working directory. A flag naming a missing folder yields the built-in set instead.
  const Case cases[] = {
      {"work", env_dir, {"--dict-dir", flag_dir}, "from-flag"},
      {"work", env_dir, {}, "from-env"},
      {"work", missing, {}, "from-cwd"},
      {"work", "", {}, "from-cwd"},
      {"elsewhere", "", {}, "from-beside"},
      // a given path that does not exist means the built-in set, searched no further
      {"work", env_dir, {"--dict-dir", missing}, "nextjs-route-page"},
  };
  // Every label any row can produce, including the built-in one. Each row expects exactly its own
  // label, so merging two sources would also fail.
  const std::vector<std::string> all = {"from-flag", "from-env", "from-cwd", "from-beside", "nextjs-route-page"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cwd) + " env=" + c.env + " " + ::testing::PrintToString(c.extra));
    const fs::path out = tree.path("out.json");
    std::vector<std::string> args = {"scan", tree.path("project").string(), "--format", "json", "--out", out.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // With an empty value the variable is still passed but empty, which the Case comment says
    // counts as unset.
    const testing::RunResult run = testing::run_program(program, args, tree.path(c.cwd), {"TOLVAR_DICT_DIR=" + c.env});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string json = tree.read("out.json");
    for (const std::string& label : all) EXPECT_EQ(has_label(json, label), label == c.label) << label;
  }
}

TEST(DictionariesTest, ABadDictionaryFileEndsTheScanBeforeAnythingIsWritten) {
  // good.yaml is valid, yet the one bad file must still fail the whole load.
  testing::TempProject project({
      {"app/page.tsx", "export default function Page() { return null; }\n"},
      {"dicts/good.yaml", dictionary_giving("good")},
      {"dicts/bad.yaml", "name: bad\nentries:\n  - {pattern: x, match: routes, tag: t}\n"},
  });
  // The emptied variable leaves the flag as the only source.
  const testing::RunResult run = testing::run_tolvar({"scan", ".", "--format", "json", "--dict-dir", "dicts"},
                                                     project.root(), {"TOLVAR_DICT_DIR="});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: loading dictionaries from dicts\n\nCaused by:\n"
            "    0: parsing dictionary " + testing::native_separators("dicts/bad.yaml") + "\n"
            "    1: entries[0].match: unknown variant `routes`, expected one of `route`, `component`, `filename`, "
            "`path-segment`, `symbol-name`, `import` at line 3 column 25\n");
  // The missing .tolvar directory proves the failure came before any output was written.
  EXPECT_FALSE(fs::exists(project.path(".tolvar")));
}

TEST(DictionariesTest, TheScansSkipLinesComeBeforeABrokenDictionaryAndAFailedScanWins) {
  // bad.ts holds a byte that is not valid UTF-8, so reading it fails and the file is skipped. In
  // bad.yaml, entries is an integer instead of a list.
  testing::TempProject project({
      {"app/bad.ts", "const s = '\xff';\n"},
      {"app/page.tsx", "export default function Page() { return null; }\n"},
      {"dicts/bad.yaml", "name: bad\nentries: 3\n"},
  });
  const std::string bad = testing::native_separators("app/bad.ts");
  const testing::RunResult broken = testing::run_tolvar(
      {"scan", "app", "--format", "json", "--dict-dir", "dicts"}, project.root(), {"TOLVAR_DICT_DIR="});
  EXPECT_EQ(broken.status, 1);
  // The skip line comes before the dictionary error, so the files are read before the dictionaries
  // are loaded.
  EXPECT_EQ(broken.err,
            "tolvar: skip " + bad + ": io error at " + bad + ": stream did not contain valid UTF-8\n"
            "Error: loading dictionaries from dicts\n\nCaused by:\n"
            "    0: parsing dictionary " + testing::native_separators("dicts/bad.yaml") + "\n"
            "    1: entries: invalid type: integer `3`, expected a sequence at line 2 column 10\n");
  EXPECT_EQ(broken.out, "");

  // Scanning a path that does not exist must report the scan failure alone, with no mention of the
  // broken dictionary.
  const testing::RunResult missing = testing::run_tolvar(
      {"scan", "missing", "--format", "json", "--dict-dir", "dicts"}, project.root(), {"TOLVAR_DICT_DIR="});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("Error: scanning missing\n")) << missing.err;
  EXPECT_EQ(missing.err.find("dictionar"), std::string::npos) << missing.err;
}

}  // namespace tolvar::cli
