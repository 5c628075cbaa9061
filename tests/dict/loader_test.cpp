/*
 * Tests the dictionary loader: which files in a folder count as dictionaries and in what order
 * they load, how a dictionary without a name is named, how a bad file fails the load and an
 * unreadable folder is skipped, how a shortage of descriptors is handled on Linux, and how a given
 * path, TOLVAR_DICT_DIR, a local dictionaries folder and the built-in set are chosen between.
 * dictionary_text writes a minimal valid text and nameless one whose name is left empty. ScopedEnv
 * and ScopedCwd change process state for the length of a scope, and sorted_names allows
 * comparisons that ignore load order.
 */
#include "dict/loader.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "support/environment_override.h"
#include "support/platform.h"
#include "support/temp_project.h"
#ifdef __linux__
#include <fcntl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <system_error>

#include "support/child_process.h"
#include "support/descriptor_shortage.h"
#include "support/refused_calls.h"
#endif

namespace tolvar::dict {

namespace {

namespace fs = std::filesystem;

// A one-entry text that leaves kind and confidence out, which the reader accepts, so each test
// controls only the name.
std::string dictionary_text(const std::string& name) {
  return "name: " + name + "\nentries:\n  - {pattern: a, match: filename, tag: t}\n";
}

// An empty name value, which makes the loader name the dictionary from its folder and file stem.
const std::string nameless = "name:\nentries: []\n";

std::vector<std::string> sorted_names(const DictionarySet& set) {
  std::vector<std::string> names;
  for (const Dictionary& dictionary : set) names.push_back(dictionary.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears TOLVAR_DICT_DIR for one test.
class ScopedEnv {
 public:
  // A value of std::nullopt asks for the variable to be unset rather than set empty.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : override_({{name, value}}) {}

 private:
  testing::EnvironmentOverride override_;
};

// Runs one test in another working directory.
class ScopedCwd {
 public:
  // The old directory is saved before the change, and the destructor returns to it, so later tests
  // see the original working directory.
  explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

 private:
  fs::path old_;
};

// A successful load yields the "(loaded)" sentinel instead of reaching error(), so the mismatch
// prints plainly.
std::vector<std::string> failure_messages(const base::Result<DictionarySet>& set) {
  if (set) return {"(loaded)"};
  return set.error().messages;
}

}  // namespace

// Only files ending in lower-case .yaml or .yml with a stem load, at any depth and including
// dot-named files and folders. Every excluded file holds broken text, so reading any one of them
// would fail the load, as FailsTheWholeLoadOnTheFirstBadFile shows.
TEST(LoaderTest, LoadsRegularYamlFilesAtAnyDepthOnly) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject dir({
      {"d/a.yaml", dictionary_text("a")},
      {"d/b.yml", dictionary_text("b")},
      {"d/sub/deep/c.yaml", dictionary_text("c")},
      {"d/.hidden.yaml", dictionary_text("hidden")},
      {"d/mine.local.yaml", dictionary_text("local")},
      {"d/.git/x.yaml", dictionary_text("in-hidden-dir")},
      {"d/MINE.YAML", "broken: ["},
      {"d/d.Yml", "broken: ["},
      {"d/.yaml", "broken: ["},
      {"d/readme.txt", "broken: ["},
      {"d/e.yaml.bak", "broken: ["},
      {"elsewhere/f.yaml", "broken: ["},
  });
  // A directory whose name ends in .yaml must not be taken for a dictionary file.
  fs::create_directories(dir.path("d/dir.yaml"));
  // Both links lead to broken text in elsewhere, so the load succeeding shows that links inside
  // the tree are not followed.
  fs::create_symlink(dir.path("elsewhere/f.yaml"), dir.path("d/link.yaml"));
  fs::create_directory_symlink(dir.path("elsewhere"), dir.path("d/sub/linked"));

  base::Result<DictionarySet> set = load_dictionary_dir(dir.path("d"));
  ASSERT_TRUE(set) << base::render_chain(set.error());
  EXPECT_EQ(sorted_names(*set), (std::vector<std::string>{"a", "b", "c", "hidden", "in-hidden-dir", "local"}));
}

TEST(LoaderTest, LoadsDepthFirstInNameOrderWhateverTheListingOrder) {
  // name bytes: "a" < "a.yaml" (a prefix) and "b-c.yaml" < "b.yaml" ('-' < '.')
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Z.yaml", "Z"}, {"a/x.yaml", "ax"}, {"a.yaml", "a"}, {"b/y.yaml", "by"}, {"b-c.yaml", "bc"}, {"b.yaml", "b"}};
  const std::vector<std::string> expected = {"Z", "ax", "a", "by", "bc", "b"};
  // the same files created in two orders, which many file systems list differently
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "created last to first" : "created first to last");
    testing::TempProject dir;
    std::vector<std::pair<std::string, std::string>> order = files;
    if (reversed) std::reverse(order.begin(), order.end());
    // Files are written in the order chosen for this pass.
    for (const auto& [path, name] : order) dir.write(path, dictionary_text(name));
    base::Result<DictionarySet> set = load_dictionary_dir(dir.root());
    ASSERT_TRUE(set) << base::render_chain(set.error());
    std::vector<std::string> names;
    for (const Dictionary& dictionary : *set) names.push_back(dictionary.name);
    EXPECT_EQ(names, expected);
  }
}

// A link given as the root itself is followed, but a link to a file given as the root yields an
// empty set rather than an error.
TEST(LoaderTest, WalksALinkedRootButNotALinkToAFile) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject dir({{"dicts/mine.yaml", dictionary_text("mine")}});
  fs::create_directory_symlink(dir.path("dicts"), dir.path("root-link"));
  fs::create_symlink(dir.path("dicts/mine.yaml"), dir.path("file-link.yaml"));
  base::Result<DictionarySet> linked = load_dictionary_dir(dir.path("root-link"));
  ASSERT_TRUE(linked);
  EXPECT_EQ(sorted_names(*linked), (std::vector<std::string>{"mine"}));
  base::Result<DictionarySet> file_link = load_dictionary_dir(dir.path("file-link.yaml"));
  ASSERT_TRUE(file_link);
  EXPECT_TRUE(file_link->empty());
}

// A nameless file takes its parent folder's name and its stem, so dicts/top.yaml becomes
// "dicts/top". A named dictionary keeps its name even when another dictionary has the same one.
TEST(LoaderTest, NamesNamelessDictionariesByFolderAndStem) {
  testing::TempProject dir({
      {"dicts/frameworks/mine.yaml", nameless},
      {"dicts/top.yaml", nameless},
      {"dicts/named.yaml", dictionary_text("frameworks/mine")},
  });
  base::Result<DictionarySet> set = load_dictionary_dir(dir.path("dicts"));
  ASSERT_TRUE(set);
  EXPECT_EQ(sorted_names(*set), (std::vector<std::string>{"dicts/top", "frameworks/mine", "frameworks/mine"}));

  // Walking "." from inside dicts leaves top.yaml without a folder to prefix, so it becomes plain
  // "top", and so does a bare file name.
  const ScopedCwd cwd(dir.path("dicts"));
  set = load_dictionary_dir(".");
  ASSERT_TRUE(set);
  EXPECT_EQ(sorted_names(*set), (std::vector<std::string>{"frameworks/mine", "frameworks/mine", "top"}));
  base::Result<Dictionary> bare = load_dictionary_file("top.yaml");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->name, "top");
}

// The valid good.yaml does not rescue the load. Messages run from the outermost context to the
// cause, and a text that is not valid UTF-8 fails at reading, before parsing.
TEST(LoaderTest, FailsTheWholeLoadOnTheFirstBadFile) {
  testing::TempProject dir({
      {"broken/good.yaml", dictionary_text("good")},
      {"broken/bad.yaml", "name: x\n"},
      {"latin/legacy.yaml", "name: caf\xe9\nentries: []\n"},
  });
  const fs::path broken = dir.path("broken");
  EXPECT_EQ(failure_messages(load_dictionaries(broken)),
            (std::vector<std::string>{"loading dictionaries from " + broken.string(),
                                      "parsing dictionary " + (broken / "bad.yaml").string(),
                                      "missing field `entries`"}));
  const fs::path latin = dir.path("latin");
  EXPECT_EQ(failure_messages(load_dictionaries(latin)),
            (std::vector<std::string>{"loading dictionaries from " + latin.string(),
                                      "reading dictionary " + (latin / "legacy.yaml").string(),
                                      "stream did not contain valid UTF-8"}));
}

TEST(LoaderTest, SkipsAnUnreadableSubdirectory) {
  // Skipped where permission bits do not restrict access, since the locked folder would then be
  // read.
  if (!testing::permissions_bind()) GTEST_SKIP() << "permission bits bind neither the superuser nor Windows";
  testing::TempProject dir({{"ok/a.yaml", dictionary_text("a")}, {"locked/b.yaml", "broken: ["}});
  // The locked folder holds broken text, so the load succeeding with only "a" shows that the
  // folder was passed over.
  fs::permissions(dir.path("locked"), fs::perms::none);
  base::Result<DictionarySet> set = load_dictionary_dir(dir.root());
  // Access is restored before the assertions, so the temporary tree can still be removed if one of
  // them returns early.
  fs::permissions(dir.path("locked"), fs::perms::owner_all);
  ASSERT_TRUE(set);
  EXPECT_EQ(sorted_names(*set), (std::vector<std::string>{"a"}));
}

#ifdef __linux__
// A folder that cannot be opened for want of descriptors is not a folder
// without dictionaries: the load fails with the shortage rather than tag the
// scan with the built-in set or with part of the folder's.
TEST(LoaderTest, AFolderShortOfDescriptorsFailsTheLoad) {
  testing::TempProject dir(
      {{"dicts/mine.yaml", dictionary_text("mine")}, {"dicts/sub/other.yaml", dictionary_text("other")}});
  const fs::path dicts = dir.path("dicts");
  // Both the per-process limit and the system-wide limit must fail the load.
  for (const int error_number : {EMFILE, ENFILE}) {
    // The expected last message is the system's text for that error number.
    const std::string expected = std::generic_category().message(error_number);
    SCOPED_TRACE(expected);
    const testing::ChildOutcome child = testing::run_in_child([&] {
      // folders only: a dictionary file that cannot be opened fails the load anyway
      if (!testing::refuse_calls({{SYS_openat2, ENOSYS}, {SYS_openat, error_number, O_DIRECTORY, true}})) {
        // This text fails the comparison below, which shows that the filter could not be
        // installed.
        return std::string("no filter");
      }
      std::string text;
      for (const std::string& message : failure_messages(load_dictionaries(dicts))) text += message + "\n";
      return text;
    });
    EXPECT_EQ(child.status, 0);
    // Exactly two messages are expected: the load context and the system message.
    EXPECT_EQ(child.text, "loading dictionaries from " + dicts.string() + "\n" + expected + "\n");
  }
}

// Short of descriptors while another read holds one, the load waits for it
// to come back, as the scan's own reads do.
TEST(LoaderTest, AFolderShortOfDescriptorsWaitsForABriefOneToComeBack) {
  testing::TempProject dir(
      {{"dicts/mine.yaml", dictionary_text("mine")}, {"dicts/sub/other.yaml", dictionary_text("other")}});
  const fs::path dicts = dir.path("dicts");
  const testing::ChildOutcome child = testing::run_in_child([&] {
    // The first load must succeed with descriptors to spare before the shortage case means
    // anything.
    if (!load_dictionaries(dicts)) return std::string("not loaded with room");
    return testing::run_while_held_descriptors_come_back({dicts / "mine.yaml"}, [&] {
      const base::Result<DictionarySet> set = load_dictionaries(dicts);
      // On failure the outermost error becomes the text, which then fails the comparison.
      if (!set) return base::outermost(set.error());
      std::string names;
      for (const std::string& name : sorted_names(*set)) names += name + " ";
      // Both dictionaries, sorted and space-separated, are expected once the held descriptor comes
      // back.
      return names;
    });
  });
  EXPECT_EQ(child.status, 0);
  EXPECT_EQ(child.text, "mine other ");
}
#endif

TEST(LoaderTest, ChoosesBetweenTheGivenPathAndTheBuiltInSet) {
  testing::TempProject dir({
      {"dicts/mine.yaml", dictionary_text("mine")},
      {"dicts/other.yaml", dictionary_text("other")},
      {"single/mine.txt", dictionary_text("txt")},
      {"readme-only/README", "nothing here"},
  });
  const std::size_t builtin = builtin_dictionaries().size();
  // a given path is never searched past, even with the variable set
  const ScopedEnv env("TOLVAR_DICT_DIR", base::path_display(dir.path("dicts")));
  struct Case {
    fs::path given;
    std::size_t dictionaries;
  };
  // A folder or a .yaml file loads just what it holds. A missing path, a file of another extension
  // and a folder with no dictionaries fall back to the built-in set, with no warning and without
  // consulting the variable.
  const Case cases[] = {
      {dir.path("dicts"), 2},
      {dir.path("dicts/mine.yaml"), 1},
      {dir.path("missing"), builtin},
      {dir.path("single/mine.txt"), builtin},
      {dir.path("readme-only"), builtin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given.string());
    std::vector<std::string> warnings;
    base::Result<DictionarySet> set =
        load_dictionaries(c.given, [&](std::string_view line) { warnings.emplace_back(line); });
    ASSERT_TRUE(set) << base::render_chain(set.error());
    EXPECT_EQ(set->size(), c.dictionaries);
    EXPECT_TRUE(warnings.empty());
  }
}

// Only the broken YAML text produces a warning. The .txt file, the text that is not valid UTF-8
// and the bare ".yaml" are left out without one. The backslash in "b\\nameless.yml" is read as a
// folder separator, which gives "b/nameless".
TEST(LoaderTest, LeavesOutBuiltInTextsThatDoNotLoad) {
  const EmbeddedDictionary files[] = {
      {"a/first.yaml", "name: a/first\nentries: []\n"},
      {"a/broken.yaml", "name: [\n"},
      {"a/notes.txt", "name: notes\nentries: []\n"},
      {"a/legacy.yaml", "name: caf\xe9\nentries: []\n"},
      {"b\\nameless.yml", "name:\nentries: []\n"},
      {"b/.yaml", "name: hidden\nentries: []\n"},
  };
  std::vector<std::string> warnings;
  const DictionarySet set =
      load_embedded_dictionaries(files, [&](std::string_view line) { warnings.emplace_back(line); });
  EXPECT_EQ(sorted_names(set), (std::vector<std::string>{"a/first", "b/nameless"}));
  // The warning names the file without its extension and gives the outermost error.
  EXPECT_EQ(warnings, (std::vector<std::string>{"tolvar: skip embedded dictionary a/broken: parsing dictionary "
                                                "a/broken"}));
}

// The variable wins only when it names an existing directory. A missing, empty or unset variable
// falls back to a relative "dictionaries", which is returned even when that is a plain file. With
// neither, the result is nullopt.
TEST(LoaderTest, FindsTheDictionaryDirectoryInOrder) {
  testing::TempProject dir({{"env-dicts/a.yaml", dictionary_text("env")}, {"work/dictionaries/b.yaml", "x"}});
  fs::create_directories(dir.path("empty"));
  fs::create_directories(dir.path("file-case"));
  dir.write("file-case/dictionaries", "not a directory");
  const std::string env_dir = dir.path("env-dicts").string();
  const std::string missing = dir.path("missing").string();
  struct Case {
    const char* cwd;
    const char* env;  // null: unset
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"work", env_dir.c_str(), fs::path(env_dir)},
      {"work", missing.c_str(), fs::path("dictionaries")},
      {"work", "", fs::path("dictionaries")},
      {"work", nullptr, fs::path("dictionaries")},
      {"file-case", nullptr, fs::path("dictionaries")},
      // the test binary has no dictionaries folder beside it
      {"empty", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cwd) + " / " + (c.env ? c.env : "(unset)"));
    const ScopedCwd cwd(dir.path(c.cwd));
    const ScopedEnv env("TOLVAR_DICT_DIR", c.env ? std::optional<std::string>(c.env) : std::nullopt);
    EXPECT_EQ(find_dict_dir(), c.found);
  }
  // a file named dictionaries is found, yields nothing, and leaves the built-in set
  const ScopedCwd cwd(dir.path("file-case"));
  const ScopedEnv env("TOLVAR_DICT_DIR", std::nullopt);
  // With no path given, the load searches as find_dict_dir does; a file named dictionaries holds
  // no dictionaries, so the built-in set is used.
  base::Result<DictionarySet> set = load_dictionaries(std::nullopt);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->size(), builtin_dictionaries().size());
}

}  // namespace tolvar::dict
