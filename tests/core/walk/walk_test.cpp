/*
 * Tests of walk, which visits a root and everything below it and hands each WalkItem (a WalkEntry
 * or a WalkError) to a visitor whose false return stops the walk. Each test builds a throwaway
 * tree with TempProject, walks it, and compares what it saw with a list written out by hand,
 * mostly through walk_below, which cuts the root off every path and sorts. The cases cover hidden
 * names, which ignore file wins over which, overrides, links and cycles, directories that fail,
 * long and deep trees, descriptor limits, and directories swapped for links mid-walk. Last comes a
 * plain walk run alongside the main one in the same pass, checked against each walk run alone.
 * Cases needing git, links, permissions or POSIX special files skip themselves where these are
 * missing.
 */
#include "core/walk/walk.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "support/environment_override.h"
#include "base/os.h"
#include "base/path_text.h"
#include "base/text_file.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

using Paths = std::vector<std::string>;

// What walk_below collected: the entries are sorted so a test does not depend on the order
// siblings are listed in, while the errors keep walk order because a test checks them one by one.
struct Walked {
  Paths entries;  // below the root, sorted
  Paths errors;   // messages, in walk order
};

// Entries are shown relative to the root, by cutting the root's own text off
// the front: the walker must hand back the root joined with the names.
Walked walk_below(const fs::path& root, const WalkSettings& settings = {}) {
  Walked walked;
  // For a root of /tmp/p the prefix is "/tmp/p/", so an entry /tmp/p/src/a.ts becomes "src/a.ts";
  // this only works if each entry path starts with the root's text exactly as it was passed in.
  const fs::path::string_type prefix = root.native() + fs::path::preferred_separator;
  walk(root, settings, [&](const WalkItem& item) {
    // Errors are recorded, and returning true keeps the walk going past them.
    if (const WalkError* error = std::get_if<WalkError>(&item)) {
      walked.errors.push_back(error->message);
      return true;
    }
    const WalkEntry& entry = std::get<WalkEntry>(item);
    // Depth 0 is the root itself, which has no name below the root and so is left out.
    if (entry.depth == 0) return true;
    const fs::path::string_type& path = entry.path.native();
    // rfind(prefix, 0) is 0 only when the path begins with the prefix; any other answer means the
    // walker rebuilt the root's text, and the substr below would then cut the wrong bytes.
    EXPECT_EQ(path.rfind(prefix, 0), 0u) << entry.path;
    // shown with "/" on every platform, so one expectation serves all
    walked.entries.push_back(base::path_bytes(fs::path(path.substr(prefix.size()))));
    return true;
  });
  std::sort(walked.entries.begin(), walked.entries.end());
  return walked;
}

// Builds settings holding the overrides of `patterns`; a pattern that fails to parse fails the
// test, but the settings still come back without overrides so the test can go on and report its
// other mismatches.
WalkSettings with_overrides(const std::vector<std::string>& patterns) {
  WalkSettings settings;
  base::Result<OverrideSet, OverrideError> overrides = build_overrides(patterns);
  EXPECT_TRUE(overrides);
  if (overrides) settings.overrides = *overrides;
  return settings;
}

// A path counts as hidden when any component starts with a dot: ".git/HEAD" by its first
// character, "src/.gitignore" by "/.", while "a.b/c" does not. Used to drop from git's listing
// what the walker skips by name.
bool is_hidden_path(const std::string& path) {
  return path.front() == '.' || path.find("/.") != std::string::npos;
}

}  // namespace

// Only the root is first; the order of the rest is not fixed, so just the items after it are
// sorted. Depth counts levels below the root: README and src are 1, src/a.ts is 2, so four items
// in all.
TEST(WalkTest, ReportsTheRootFirstThenEverythingBelowIt) {
  testing::TempProject project({{"src/a.ts", ""}, {"README", ""}});
  std::vector<std::pair<std::string, std::size_t>> seen;
  walk(project.root(), {}, [&](const WalkItem& item) {
    const WalkEntry& entry = std::get<WalkEntry>(item);
    seen.emplace_back(entry.path.string(), entry.depth);
    return true;
  });
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(project.root().string(), std::size_t{0}));
  std::sort(seen.begin() + 1, seen.end());
  EXPECT_EQ(seen[1], std::make_pair(project.path("README").string(), std::size_t{1}));
  EXPECT_EQ(seen[2], std::make_pair(project.path("src").string(), std::size_t{1}));
  EXPECT_EQ(seen[3], std::make_pair(project.path("src/a.ts").string(), std::size_t{2}));
}

TEST(WalkTest, HiddenEntriesAreSkippedButNeverTheRoot) {
  testing::TempProject project({{".env", ""},
                                {".github/workflows/ci.yml", ""},
                                {"src/a.ts", ""},
                                {"src/.hidden.ts", ""},
                                {".config/tool.json", ""}});
  // Every dotted name below the root drops out with its whole subtree: .env, .github, .config and
  // src/.hidden.ts.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"src", "src/a.ts"}));
  // a root spelled with a trailing "." starts with a dot itself
  EXPECT_EQ(walk_below(project.root() / ".").entries, (Paths{"src", "src/a.ts"}));
  // A root that is itself hidden is still entered; only names below it are judged.
  EXPECT_EQ(walk_below(project.path(".config")).entries, (Paths{"tool.json"}));

  // Turning respect_ignore off also stops the hiding of dotted names, so every entry comes back.
  WalkSettings everything;
  everything.respect_ignore = false;
  EXPECT_EQ(walk_below(project.root(), everything).entries,
            (Paths{".config", ".config/tool.json", ".env", ".github", ".github/workflows", ".github/workflows/ci.yml",
                   "src", "src/.hidden.ts", "src/a.ts"}));
}

// Marks a file and a directory hidden by attribute rather than by name; where the file system
// refuses the attribute the test is skipped instead of failing.
TEST(WalkTest, TheHiddenAttributeHidesLikeALeadingDot) {
  testing::TempProject project({{"src/a.ts", ""}, {"src/secret.ts", ""}, {"attic/old.ts", ""}});
  if (!testing::set_hidden_attribute(project.path("src/secret.ts")) ||
      !testing::set_hidden_attribute(project.path("attic"))) {
    GTEST_SKIP() << "no hidden attribute on this file system";
  }
  // The hidden directory attic drops out with everything inside it, just as the dotted .github
  // does in the test above.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"src", "src/a.ts"}));
  WalkSettings everything;
  everything.respect_ignore = false;
  EXPECT_EQ(walk_below(project.root(), everything).entries,
            (Paths{"attic", "attic/old.ts", "src", "src/a.ts", "src/secret.ts"}));
}

TEST(WalkTest, NestedGitignoresOverrideOuterOnes) {
  testing::TempProject project({{".git/HEAD", ""},
                                {".gitignore", "*.log\nbuild/\n!keep.log\nvendor/\n!vendor/kept.js\n"},
                                {"a.log", ""},
                                {"keep.log", ""},
                                {"build/out.js", ""},
                                {"src/build", "a file, so the directory pattern misses it"},
                                {"vendor/kept.js", ""},
                                {"sub/.gitignore", "!*.log\nsecret.txt\n"},
                                {"sub/b.log", ""},
                                {"sub/secret.txt", ""},
                                {"sub/deeper/c.log", ""},
                                {"sub/deeper/secret.txt", ""}});
  // Traced: a.log goes by *.log while keep.log comes back; build/ matches only directories, so
  // build goes and the file src/build stays; vendor/ is dropped as a directory, so !vendor/kept.js
  // never gets to act. In sub, !*.log brings back b.log and deeper/c.log, and secret.txt is
  // dropped at both levels.
  EXPECT_EQ(walk_below(project.root()).entries,
            (Paths{"keep.log", "src", "src/build", "sub", "sub/b.log", "sub/deeper", "sub/deeper/c.log"}));
}

TEST(WalkTest, IgnoreFilesApplyEverywhereButGitignoreOnlyInARepository) {
  testing::TempProject project({{".ignore", "gen/\n"},
                                {".gitignore", "*.ts\n"},
                                {"gen/x.ts", ""},
                                {"lib/.ignore", "local.ts\n"},
                                {"lib/local.ts", ""},
                                {"lib/other.ts", ""},
                                {"a.ts", ""}});
  // Without a repository .gitignore is not read: .ignore drops gen, lib/.ignore drops
  // lib/local.ts, and every other .ts file stays.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"a.ts", "lib", "lib/other.ts"}));

  // An empty .git/HEAD is enough to make the project a repository, after which the root's *.ts
  // drops a.ts and lib/other.ts too.
  project.write(".git/HEAD", "");
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"lib"}));
}

TEST(WalkTest, IgnoreBeatsGitignoreBeatsInfoExclude) {
  testing::TempProject project({{".git/info/exclude", "*.txt\n!from-exclude.txt\n"},
                                {".gitignore", "*.gen.ts\n!*.txt\n"},
                                {".ignore", "!keep.gen.ts\nlocal.txt\n"},
                                {"a.gen.ts", ""},
                                {"keep.gen.ts", ""},
                                {"local.txt", ""},
                                {"notes.txt", ""},
                                {"from-exclude.txt", ""}});
  // Traced: a.gen.ts goes by .gitignore; keep.gen.ts comes back through .ignore, which beats
  // .gitignore; local.txt goes by .ignore; notes.txt is dropped by exclude's *.txt but kept by
  // .gitignore's !*.txt, which wins; from-exclude.txt is kept by exclude's own negation.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"from-exclude.txt", "keep.gen.ts", "notes.txt"}));
}

TEST(WalkTest, AWhitelistBringsBackAHiddenEntry) {
  // A negated .ignore pattern brings back the hidden .github and its contents, while .env, which
  // nothing names, stays hidden.
  testing::TempProject project({{".ignore", "!.github/\n"}, {".github/ci.yml", ""}, {".env", ""}});
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{".github", ".github/ci.yml"}));
}

TEST(WalkTest, IgnoreFilesOfParentDirectoriesCount) {
  testing::TempProject project({{".ignore", "*.tmp\n/app/skip.ts\n"},
                                {".gitignore", "out/\n"},
                                {"app/x.tmp", ""},
                                {"app/skip.ts", ""},
                                {"app/keep.ts", ""},
                                {"app/out/o.ts", ""},
                                {"app/app/skip.ts", ""}});
  // Walking from app, the parent's .ignore still applies: *.tmp drops x.tmp, and /app/skip.ts is
  // anchored where that .ignore lives, so app/skip.ts goes while app/app/skip.ts (shown as
  // "app/skip.ts") stays. The parent's .gitignore does not apply yet, so out stays.
  EXPECT_EQ(walk_below(project.path("app")).entries, (Paths{"app", "app/skip.ts", "keep.ts", "out", "out/o.ts"}));

  // the parent's .gitignore counts once the parent is a repository
  project.write(".git/HEAD", "");
  EXPECT_EQ(walk_below(project.path("app")).entries, (Paths{"app", "app/skip.ts", "keep.ts"}));
}

TEST(WalkTest, RulesReachThroughDirectoriesWithoutIgnoreFiles) {
  // the repository root and the .gitignore are levels apart, with plain
  // directories between them and below
  testing::TempProject project({{".git/HEAD", ""},
                                {".ignore", "/a/b/c/d/skip.ts\n"},
                                {"a/b/.gitignore", "*.tmp\n"},
                                {"a/b/c/d/x.tmp", ""},
                                {"a/b/c/d/skip.ts", ""},
                                {"a/b/c/d/keep.ts", ""},
                                {"a/y.tmp", ""}});
  // The anchored /a/b/c/d/skip.ts in the root's .ignore reaches four levels down, and
  // a/b/.gitignore drops x.tmp below it but not a/y.tmp, which lies above a/b.
  EXPECT_EQ(walk_below(project.root()).entries,
            (Paths{"a", "a/b", "a/b/c", "a/b/c/d", "a/b/c/d/keep.ts", "a/y.tmp"}));
}

TEST(WalkTest, GitRulesOfAnOuterRepositoryStopAtANestedOne) {
  testing::TempProject project({{".git/HEAD", ""},
                                {".gitignore", "*.gen\n"},
                                {"b.gen", ""},
                                {"inner/.git/HEAD", ""},
                                {"inner/a.gen", ""},
                                {"inner/.gitignore", "*.tmp\n"},
                                {"inner/x.tmp", ""}});
  // inner has its own .git, so the outer *.gen stops at it and inner/a.gen stays, while b.gen at
  // the top goes; inner's own *.tmp still drops inner/x.tmp.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"inner", "inner/a.gen"}));
}

TEST(WalkTest, GlobalExcludesApplyInsideRepositoriesOnly) {
  // XDG_CONFIG_HOME is pointed at a directory whose git/ignore holds the global excludes used by
  // this test.
  testing::TempProject config({{"git/ignore", "*.secret\n"}});
  testing::EnvironmentOverride env({{"XDG_CONFIG_HOME", config.root().string()}});
  testing::TempProject project({{"a.secret", ""}, {"b.secret", ""}, {"c.txt", ""}});
  // Outside a repository the global excludes are not read, so both .secret files stay.
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"a.secret", "b.secret", "c.txt"}));

  project.write(".git/HEAD", "");
  // Inside a repository *.secret applies, but the project's .gitignore brings back b.secret, so
  // .gitignore beats the global excludes.
  project.write(".gitignore", "!b.secret\n");
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"b.secret", "c.txt"}));
}

// Lays out a wide set of gitignore syntax (anchors, directory-only patterns, "**", character
// classes, escapes, trailing blanks, negations) and checks that the walker keeps exactly the files
// git lists as not ignored.
TEST(WalkTest, AgreesWithGitOnWhatIsIgnored) {
  if (!tolvar::testing::has_posix_shell()) GTEST_SKIP() << "needs a POSIX shell and git";
  testing::TempProject project({{".gitignore",
                                 "# comment\n"
                                 "*.log\n"
                                 "!important.log\n"
                                 "/root-only.txt\n"
                                 "build/\n"
                                 "docs/**/*.tmp\n"
                                 "**/cache\n"
                                 "lib/*.gen.js\n"
                                 "trailing.txt   \n"
                                 "\\#hash.txt\n"
                                 "[ab]x.txt\n"
                                 "[!c-z]y.txt\n"
                                 "[[:digit:]]z.txt\n"
                                 "vendor/\n"
                                 "!vendor/keep.js\n"
                                 "nested/**\n"
                                 "!nested/wanted.md\n"},
                                {"a.log", ""},
                                {"important.log", ""},
                                {"root-only.txt", ""},
                                {"sub/root-only.txt", ""},
                                {"build/x.js", ""},
                                {"src/build/y.js", ""},
                                {"docs/a.tmp", ""},
                                {"docs/x/y/b.tmp", ""},
                                {"docs/keep.md", ""},
                                {"deep/cache/c.js", ""},
                                {"cache/d.js", ""},
                                {"lib/a.gen.js", ""},
                                {"lib/sub/b.gen.js", ""},
                                {"trailing.txt", ""},
                                {"#hash.txt", ""},
                                {"ax.txt", ""},
                                {"cx.txt", ""},
                                {"ay.txt", ""},
                                {"dy.txt", ""},
                                {"1z.txt", ""},
                                {"dz.txt", ""},
                                {"vendor/keep.js", ""},
                                {"nested/wanted.md", ""},
                                {"nested/other.md", ""},
                                {"src/main.ts", ""},
                                {"src/other.ts", ""},
                                {"src/b.log", ""},
                                {"src/.gitignore", "!b.log\n*.ts\n!main.ts\n"},
                                {"excluded-by-info.txt", ""}});
  testing::RunResult init = testing::run_shell("git init -q . 2>&1", project.root());
  if (init.status != 0) GTEST_SKIP() << "git is not usable here: " << init.out;
  // Written after git init, since init creates the .git directory this file goes in.
  project.write(".git/info/exclude", "excluded-by-info.txt\n");

  // With nothing tracked after a fresh init, --others --exclude-standard lists every file git does
  // not ignore; GIT_CONFIG_NOSYSTEM keeps system-wide git settings out, and -z separates names
  // with NUL bytes.
  testing::RunResult listed =
      testing::run_shell("GIT_CONFIG_NOSYSTEM=1 git ls-files -z --cached --others --exclude-standard", project.root());
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::set<std::string> by_git;
  // Splits the NUL-separated output; if the last name has no trailing NUL, find returns npos,
  // substr takes the rest, and start jumps to the end.
  for (std::size_t start = 0; start < listed.out.size();) {
    const std::size_t end = listed.out.find('\0', start);
    const std::string path = listed.out.substr(start, end - start);
    // Hidden paths are dropped from git's list because the walker never lists them.
    if (!is_hidden_path(path)) by_git.insert(path);
    start = end == std::string::npos ? listed.out.size() : end + 1;
  }

  std::set<std::string> by_walk;
  walk(project.root(), {}, [&](const WalkItem& item) {
    const WalkEntry& entry = std::get<WalkEntry>(item);
    // Only regular files are compared, since git lists files and not directories.
    if (entry.type == fs::file_type::regular) by_walk.insert(entry.path.lexically_relative(project.root()).generic_string());
    return true;
  });
  EXPECT_EQ(by_walk, by_git);
  // Guards against both sides agreeing by being wrong in the same way, for instance both empty: a
  // nested negation and a root negation must each have kept a file.
  EXPECT_TRUE(by_walk.count("src/b.log") && by_walk.count("important.log"));
}

#ifndef _WIN32  // FIFOs and /dev/zero are POSIX things
// Each of eight places where an ignore file or git configuration may be read is made, in turn, a
// FIFO with no writer or a link to /dev/zero; the walk must end, list only app/a.ts and report no
// error.
TEST(WalkTest, SpecialFilesWhereIgnoreFilesAreReadArePassedOver) {
  enum class Special { Fifo, LinkToEndlessDevice };
  struct Case {
    const char* place;  // below the project; the walk starts at app/
    Special special;
  };
  const char* const places[] = {"app/.ignore",       "app/.gitignore", ".ignore",        ".gitignore",
                                ".git/info/exclude", "xdg/git/ignore", "xdg/git/config", "home/.gitconfig"};
  // Sixteen cases: every place, once as each kind of special file.
  std::vector<Case> cases;
  for (const char* place : places) {
    cases.push_back({place, Special::Fifo});
    cases.push_back({place, Special::LinkToEndlessDevice});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.place) + (c.special == Special::Fifo ? " as a FIFO" : " linked to /dev/zero"));
    // a FIFO nobody writes to would hold a reader forever, and /dev/zero
    // would fill memory
    testing::TempProject project(
        {{".git/info/.keep", ""}, {"app/a.ts", ""}, {"home/.keep", ""}, {"xdg/git/.keep", ""}});
    testing::EnvironmentOverride env(
        {{"HOME", project.path("home").string()}, {"XDG_CONFIG_HOME", project.path("xdg").string()}});
    const fs::path special = project.path(c.place);
    if (c.special == Special::Fifo) {
      ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/zero", special);
    }
    const Walked walked = walk_below(project.path("app"));
    EXPECT_EQ(walked.entries, Paths{"a.ts"});
    EXPECT_EQ(walked.errors, Paths{});
  }
}
#endif

// Overrides are judged before the ignore files and before hidden names. Traced for {"!*.ts",
// "src/a.ts"}: src/a.ts matches both, and the later include wins; every other .ts is excluded;
// because an include exists, unmatched files such as README.md and lib/c.js are left out, but the
// directories lib, src and src/deep are still entered and listed.
TEST(WalkTest, OverridesDecideBeforeIgnoreFilesAndHiddenNames) {
  testing::TempProject project({{".ignore", "gen.ts\nvendor/\n"},
                                {"src/a.ts", ""},
                                {"src/a.test.ts", ""},
                                {"src/deep/b.ts", ""},
                                {"lib/c.ts", ""},
                                {"lib/c.js", ""},
                                {"gen.ts", ""},
                                {".eslintrc.ts", ""},
                                {"vendor/v.ts", ""},
                                {"README.md", ""}});
  const fs::path root = project.root();
  struct Case {
    std::vector<std::string> patterns;
    Paths expected;
  };
  const Case cases[] = {
      // includes leave unmatched files out but still enter directories
      {{"src/**"}, {"lib", "src", "src/a.test.ts", "src/a.ts", "src/deep", "src/deep/b.ts"}},
      {{"*.ts", "!*.test.ts"},
       {".eslintrc.ts", "gen.ts", "lib", "lib/c.ts", "src", "src/a.ts", "src/deep", "src/deep/b.ts"}},
      // an excluded directory is not entered; the last matching pattern wins
      {{"!src"}, {"README.md", "lib", "lib/c.js", "lib/c.ts"}},
      {{"!*.ts", "src/a.ts"}, {"lib", "src", "src/a.ts", "src/deep"}},
      {{"!*.ts", "!*.md"}, {"lib", "lib/c.js", "src", "src/deep"}},
      // an include reaches into a directory the ignore files leave out
      {{"vendor", "vendor/*"}, {"lib", "src", "src/deep", "vendor", "vendor/v.ts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.patterns));
    // For {"*.ts", "!*.test.ts"} the include brings back .eslintrc.ts, hidden by name, and gen.ts,
    // ignored by .ignore; vendor is still dropped, since the directory name does not match *.ts
    // and .ignore excludes it.
    EXPECT_EQ(walk_below(root, with_overrides(c.patterns)).entries, c.expected);
  }
}

TEST(WalkTest, OverridesAreCaseSensitiveAndRootedAtTheRoot) {
  testing::TempProject project({{"Src/a.ts", ""}, {"x/src/b.ts", ""}});
  // Src and src are one folder where names ignore case (Windows)
  if (!fs::exists(project.path("src"))) project.write("src/c.ts", "");
  const fs::path root = project.root();
  const Paths expected = fs::exists(project.path("src/c.ts")) ? Paths{"Src", "src", "src/c.ts", "x", "x/src"}
                                                              : Paths{"Src", "x", "x/src"};
  EXPECT_EQ(walk_below(root, with_overrides({"/src/*.ts"})).entries, expected);
}

// A pattern that fails to parse makes build_overrides fail with the index of that pattern in the
// list; the second case shows that the message quotes the pattern without its leading "!".
TEST(WalkTest, RefusesAnInvalidOverrideNamingItsIndex) {
  testing::TempProject project;
  struct Case {
    std::vector<std::string> patterns;
    std::size_t index;
    const char* message;
  };
  const Case cases[] = {
      {{"*.ts", "[ab"}, 1, "error parsing glob '[ab': unclosed character class; missing ']'"},
      {{"!dist\\"}, 0, "error parsing glob 'dist\\': dangling '\\'"},
  };
  for (const Case& c : cases) {
    base::Result<OverrideSet, OverrideError> built = build_overrides(c.patterns);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().index, c.index);
    EXPECT_EQ(built.error().message, c.message);
  }
}

// Without follow_links each link is reported with type symlink and is_symlink set, whether it
// leads to a directory, to a file or nowhere, and dir-link is not entered; the real directory
// reports neither.
TEST(WalkTest, LinksAreReportedButNotEnteredUnlessFollowed) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"real/x.ts", ""}, {"file.ts", ""}});
  fs::create_directory_symlink(project.path("real"), project.path("dir-link"));
  fs::create_symlink(project.path("file.ts"), project.path("file-link.ts"));
  fs::create_symlink(project.path("missing"), project.path("dangling"));

  std::map<std::string, std::pair<fs::file_type, bool>> kinds;
  walk(project.root(), {}, [&](const WalkItem& item) {
    const WalkEntry& entry = std::get<WalkEntry>(item);
    kinds[entry.path.lexically_relative(project.root()).generic_string()] = {entry.type, entry.is_symlink};
    return true;
  });
  EXPECT_EQ(kinds.count("dir-link/x.ts"), 0u);
  EXPECT_EQ(kinds["dir-link"], std::make_pair(fs::file_type::symlink, true));
  EXPECT_EQ(kinds["file-link.ts"], std::make_pair(fs::file_type::symlink, true));
  EXPECT_EQ(kinds["dangling"], std::make_pair(fs::file_type::symlink, true));
  EXPECT_EQ(kinds["real"], std::make_pair(fs::file_type::directory, false));

  // With links followed, dir-link is entered and file-link.ts is listed, while the dangling link
  // cannot be resolved and is reported only as an error, not as an entry.
  WalkSettings follow;
  follow.follow_links = true;
  const Walked followed = walk_below(project.root(), follow);
  EXPECT_EQ(followed.entries, (Paths{"dir-link", "dir-link/x.ts", "file-link.ts", "file.ts", "real", "real/x.ts"}));
  EXPECT_EQ(followed.errors,
            (Paths{"IO error for operation on " + project.path("dangling").string() + ": No such file or directory"}));
}

// a/b/up leads through "../.." back to the root, an ancestor of itself; following it would loop,
// so when links are followed it becomes an error naming the link and the ancestor, and it is not
// listed as an entry.
TEST(WalkTest, ALinkCycleIsAnErrorWhenFollowing) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  testing::TempProject project({{"a/b/x.ts", ""}});
  fs::create_directory_symlink("../..", project.path("a/b/up"));
  WalkSettings follow;
  follow.follow_links = true;
  const Walked walked = walk_below(project.root(), follow);
  EXPECT_EQ(walked.entries, (Paths{"a", "a/b", "a/b/x.ts"}));
  EXPECT_EQ(walked.errors, (Paths{"file system loop found: " + project.path("a/b/up").string() +
                                  " points to an ancestor " + project.root().string()}));
  // without following, the same link is a plain entry
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"a", "a/b", "a/b/up", "a/b/x.ts"}));
}

// A root that does not exist yields exactly one item, an error carrying that root as its path.
TEST(WalkTest, AMissingRootIsAnErrorItem) {
  testing::TempProject project;
  std::vector<WalkItem> items;
  walk(project.path("missing"), {}, [&](const WalkItem& item) {
    items.push_back(item);
    return true;
  });
  ASSERT_EQ(items.size(), 1u);
  const WalkError* error = std::get_if<WalkError>(&items[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->path, project.path("missing"));
  EXPECT_EQ(error->message,
            "IO error for operation on " + project.path("missing").string() + ": No such file or directory");
}

// The visitor deletes gone as soon as it is reported; the test relies on the walker listing a
// directory only after reporting it, so the listing fails, one error is reported, and stays is
// still walked.
TEST(WalkTest, ADirectoryThatCannotBeListedIsAnErrorAndTheWalkGoesOn) {
  testing::TempProject project({{"gone/x.ts", ""}, {"stays/y.ts", ""}});
  // removing the directory once it has been reported makes listing it fail,
  // which works even for a user who may read everything
  const Walked walked = [&] {
    Walked result;
    walk(project.root(), {}, [&](const WalkItem& item) {
      if (const WalkError* error = std::get_if<WalkError>(&item)) {
        result.errors.push_back(error->message);
      } else if (const WalkEntry& entry = std::get<WalkEntry>(item); entry.depth > 0) {
        result.entries.push_back(entry.path.lexically_relative(project.root()).generic_string());
        if (entry.path.filename() == "gone") fs::remove_all(entry.path);
      }
      return true;
    });
    std::sort(result.entries.begin(), result.entries.end());
    return result;
  }();
  EXPECT_EQ(walked.entries, (Paths{"gone", "stays", "stays/y.ts"}));
  EXPECT_EQ(walked.errors,
            (Paths{"IO error for operation on " + project.path("gone").string() + ": No such file or directory"}));
}

TEST(WalkTest, AnUnreadableDirectoryIsAnError) {
  // Skipped where permission bits bind neither the superuser nor Windows, since there the locked
  // directory would still be listed.
  if (!tolvar::testing::permissions_bind()) GTEST_SKIP() << "permission bits bind neither the superuser nor Windows";
  testing::TempProject project({{"locked/x.ts", ""}, {"open/y.ts", ""}});
  // With no permissions left, locked is still reported as an entry, but listing it fails with one
  // error and x.ts inside it is never seen.
  fs::permissions(project.path("locked"), fs::perms::none);
  const Walked walked = walk_below(project.root());
  EXPECT_EQ(walked.entries, (Paths{"locked", "open", "open/y.ts"}));
  EXPECT_EQ(walked.errors,
            (Paths{"IO error for operation on " + project.path("locked").string() + ": Permission denied"}));
}

// The visitor returns true on the first call and false on the second (++visits reaches 2, and 2 <
// 2 is false); the walk must stop there, leaving visits at 2 although five items were available.
TEST(WalkTest, TheVisitorCanStopTheWalk) {
  testing::TempProject project({{"a/1", ""}, {"a/2", ""}, {"b/3", ""}});
  int visits = 0;
  walk(project.root(), {}, [&](const WalkItem&) { return ++visits < 2; });
  EXPECT_EQ(visits, 2);
}

// Four 70-character directories plus separators and f.ts make 4 × 71 + 4 = 288 characters below
// the root, past the classic 260-character Windows limit.
TEST(WalkTest, ReachesBelowTheClassicWindowsLengthLimit) {
  testing::TempProject project;
  const std::vector<std::string> names = {std::string(70, 'a'), std::string(70, 'b'), std::string(70, 'c'),
                                          std::string(70, 'd'), "f.ts"};
  fs::path file = project.root();
  Paths expected;
  for (const std::string& name : names) {
    file /= name;
    expected.push_back(expected.empty() ? name : expected.back() + "/" + name);
  }
  std::error_code error;
  // Created through base::system_path rather than the plain path.
  fs::create_directories(base::system_path(file.parent_path()), error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_TRUE(base::write_text_pieces(file, {}));
  const Walked walked = walk_below(project.root());
  EXPECT_EQ(walked.entries, expected);
  EXPECT_EQ(walked.errors, Paths{});
  // Removes the file and then each directory from the deepest up, stopping at the project root,
  // again through base::system_path.
  for (fs::path p = file; p != project.root(); p = p.parent_path()) fs::remove(base::system_path(p), error);
}

// Deep down the walk keeps only some directories open; one it closed is
// opened again when the walk comes back to it for the rest of its entries.
TEST(WalkTest, AWalkDeeperThanTheDirectoriesItKeepsOpenMissesNothing) {
  testing::TempProject project;
  Paths expected;
  std::string level;
  for (int depth = 0; depth < 80; ++depth) {
    // a file and a directory beside the way down, listed before or after it
    project.write(level + "s/f.ts", "");
    for (const char* below : {"s", "s/f.ts", "n"}) expected.push_back(level + below);
    level += "n/";
  }
  project.write(level + "end.ts", "");
  expected.push_back(level + "end.ts");
  std::sort(expected.begin(), expected.end());
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "links followed" : "links not followed");
    WalkSettings settings;
    settings.follow_links = follow;
    const Walked walked = walk_below(project.root(), settings);
    EXPECT_EQ(walked.entries, expected);
    EXPECT_EQ(walked.errors, Paths{});
  }
}

#ifndef _WIN32

// The listing said "directory"; by the time the walk opens it, a link to a
// directory outside stands there. The walk takes it for the link it is: not
// entered unless links are followed.
TEST(WalkTest, ADirectorySwappedForALinkAfterTheListingIsNotEntered) {
  testing::TempProject outside({{"secret/s.ts", ""}});
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "links followed" : "links not followed");
    testing::TempProject project({{"p/a/a.ts", ""}, {"p/b/b.ts", ""}});
    WalkSettings settings;
    settings.follow_links = follow;
    std::map<std::string, std::pair<fs::file_type, bool>> seen;
    std::string swapped;
    walk(project.root(), settings, [&](const WalkItem& item) {
      const WalkEntry& entry = std::get<WalkEntry>(item);
      const std::string relative = entry.path.lexically_relative(project.root()).generic_string();
      seen[relative] = {entry.type, entry.is_symlink};
      // the first of the two met, once open, swaps the other, listed already
      if (swapped.empty() && (relative == "p/a" || relative == "p/b")) {
        swapped = relative == "p/a" ? "p/b" : "p/a";
        fs::rename(project.path(swapped), project.path("moved"));
        fs::create_directory_symlink(outside.path("secret"), project.path(swapped));
      }
      return true;
    });
    // Guards against the swap never having happened, which would make the checks below
    // meaningless.
    ASSERT_FALSE(swapped.empty());
    EXPECT_EQ(seen[swapped], std::make_pair(follow ? fs::file_type::directory : fs::file_type::symlink, true));
    EXPECT_EQ(seen.count(swapped + "/s.ts"), follow ? 1u : 0u);
  }
}

// Deep down the walk has closed the handles of the directories high above;
// coming back to one, it opens it again a name at a time, never through a
// link that stands there by now: the rest of its entries is not read from
// where the link leads.
TEST(WalkTest, ADirectoryOpenedAgainIsNotReachedThroughALinkSwappedIn) {
  // Forty levels d1/…/d40, with s1.ts to s4.ts beside the path at depths 3 to 8, each holding
  // "inside". The same names below d3 exist in outside with "SECRET": project "d1/d2/d3/s1.ts" has
  // a twin "d3/s1.ts" there. Deep in the walk, d1/d2/d3 is swapped for a link to outside/d3.
  testing::TempProject project;
  testing::TempProject outside;
  std::string level;
  for (int depth = 1; depth <= 40; ++depth) {
    level += "d" + std::to_string(depth) + "/";
    // entries beside the way down, some of them listed after it
    for (int side = 1; side <= 4 && depth >= 3 && depth <= 8; ++side) {
      const std::string name = level + "s" + std::to_string(side) + ".ts";
      project.write(name, "inside");
      // the same names outside, in a tree the link leads into
      outside.write(name.substr(std::string("d1/d2/").size()), "SECRET");
    }
  }
  project.write(level + "end.ts", "inside");
  bool swapped = false;
  std::vector<std::string> read_outside;
  std::vector<std::string> errors;
  walk(project.root(), {}, [&](const WalkItem& item) {
    if (const WalkError* error = std::get_if<WalkError>(&item)) {
      errors.push_back(error->message);
      return true;
    }
    const WalkEntry& entry = std::get<WalkEntry>(item);
    // Depth 38 is deep enough that the directories high above are no longer held open by the walk.
    if (!swapped && entry.depth >= 38) {
      swapped = true;
      fs::rename(project.path("d1/d2/d3"), project.path("moved"));
      fs::create_directory_symlink(outside.path("d3"), project.path("d1/d2/d3"));
    }
    if (entry.type == fs::file_type::regular) {
      // Each regular file is read through the entry's directory field and its path; a read that
      // returns "SECRET" means an entry came from the tree behind the link.
      const base::Result<std::string> text = base::read_text(entry.directory, entry.path);
      if (text && *text == "SECRET") read_outside.push_back(entry.path.string());
    }
    return true;
  });
  EXPECT_TRUE(swapped);
  EXPECT_EQ(read_outside, std::vector<std::string>{});
  // The walk may report errors after the swap, but each must be the error of refusing to go
  // through a link.
  for (const std::string& error : errors) EXPECT_NE(error.find("Too many levels of symbolic links"), std::string::npos);
}

// With few descriptors left the walk gives back the handles it keeps and
// goes on from those it still holds, missing nothing.
TEST(WalkTest, AWalkWithFewDescriptorsLeftGivesBackTheHandlesItKeeps) {
  testing::TempProject project;
  Paths expected;
  std::string level;
  for (int depth = 0; depth < 30; ++depth) {
    level += "d/";
    project.write(level + "f.ts", "");
    expected.push_back(level.substr(0, level.size() - 1));
    expected.push_back(level + "f.ts");
  }
  std::sort(expected.begin(), expected.end());
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // a limit that lets the walk keep eight handles, with all but a few of
  // the descriptors below it taken
  struct rlimit lowered = saved;
  // 64 open descriptors in all; opening /dev/null until it fails then takes every free slot, and
  // closing four leaves exactly four for the walk.
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  while (true) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    taken.push_back(fd);
  }
  for (int i = 0; i < 4 && !taken.empty(); ++i) {
    ::close(taken.back());
    taken.pop_back();
  }
  const Walked walked = walk_below(project.root());
  // The taken descriptors are closed and the old limit restored right after the walk, before the
  // checks, so a failing check leaves the process as it was.
  for (const int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(walked.errors, Paths{});
  EXPECT_EQ(walked.entries, expected);
}

#endif

// Names are made of bytes that are not valid UTF-8; the walk must hand them back unchanged and
// still match *.log by the name's ending.
TEST(WalkTest, NamesThatAreNotUtf8KeepTheirBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16: there are no bytes to keep";
#endif
  // The .ignore pattern drops the name ending in .log, and the other name must come back with its
  // bytes unchanged.
  testing::TempProject project({{".ignore", "*.log\n"}, {"\xFF\xFE.ts", ""}, {"\xFE.log", ""}});
  EXPECT_EQ(walk_below(project.root()).entries, (Paths{"\xFF\xFE.ts"}));
}

}  // namespace tolvar::core

namespace tolvar::core {

namespace {

// What one walk produced, in order; the defaulted == compares item by item, so a difference in
// order also fails.
struct Sequence {
  std::vector<std::string> items;  // paths of entries and messages of errors, in walk order
  bool operator==(const Sequence&) const = default;
};

// The walk of `settings` with the plain walk alongside, split into what each
// of the two walks has.
std::pair<Sequence, Sequence> walk_both(const fs::path& root, WalkSettings settings) {
  // with_plain asks for both walks in one pass: an entry carries in_main and in_plain and is
  // recorded in each walk it belongs to, while an error goes to exactly one of the two, chosen by
  // in_main.
  settings.with_plain = true;
  std::pair<Sequence, Sequence> both;
  walk(root, settings, [&](const WalkItem& item) {
    if (const WalkError* error = std::get_if<WalkError>(&item)) {
      (error->in_main ? both.first : both.second).items.push_back(error->message);
      return true;
    }
    const WalkEntry& entry = std::get<WalkEntry>(item);
    if (entry.in_main) both.first.items.push_back(entry.path.string());
    if (entry.in_plain) both.second.items.push_back(entry.path.string());
    return true;
  });
  return both;
}

// The same record for a walk run by itself, to compare with one half of walk_both's result.
Sequence walk_alone(const fs::path& root, const WalkSettings& settings) {
  Sequence sequence;
  walk(root, settings, [&](const WalkItem& item) {
    if (const WalkError* error = std::get_if<WalkError>(&item)) {
      sequence.items.push_back(error->message);
    } else {
      sequence.items.push_back(std::get<WalkEntry>(item).path.string());
    }
    return true;
  });
  return sequence;
}

}  // namespace

// One pass serves two walks: the one its settings describe and a plain one
// (same ignore rules, no overrides, links not followed); each must see
// exactly what it would see alone, in the same order.
TEST(WalkTest, APlainWalkAlongsideSeesWhatItWouldAlone) {
  if (!tolvar::testing::can_make_links()) GTEST_SKIP() << "needs symbolic links";
  // The tree offers an ignored directory (src/gen), a hidden one, package.json files, and a link
  // from src/linked to outside, so overrides, ignore rules and link following each change what the
  // main walk sees but not the plain one.
  testing::TempProject project({{"src/a.ts", ""},
                                {"src/gen/b.ts", ""},
                                {"src/package.json", "{}"},
                                {"vendor/lib/c.js", ""},
                                {"vendor/package.json", "{}"},
                                {".ignore", "gen/\n"},
                                {".hidden/d.ts", ""},
                                {"outside/e.py", ""}});
  fs::create_directory_symlink(project.path("outside"), project.path("src/linked"));
  struct Case {
    std::string name;
    std::vector<std::string> overrides;
    bool respect_ignore = true;
    bool follow_links = false;
  };
  const Case cases[] = {
      {"no overrides", {}},
      {"an excluded directory", {"!vendor"}},
      {"includes", {"src/**", "*.json"}},
      {"an override bringing back an ignored directory", {"src/gen"}},
      {"links followed", {"!vendor/lib"}, true, true},
      {"no ignore rules", {"!src"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases without overrides start from default settings; the flags of each case are set either
    // way.
    WalkSettings settings = c.overrides.empty() ? WalkSettings{} : with_overrides(c.overrides);
    settings.respect_ignore = c.respect_ignore;
    settings.follow_links = c.follow_links;
    // The plain walk as run alone: the same respect_ignore, with no overrides and links not
    // followed.
    WalkSettings plain;
    plain.respect_ignore = c.respect_ignore;
    // Each half of the shared pass must equal its own solo walk, errors included and in the same
    // order.
    const auto [main_walk, plain_walk] = walk_both(project.root(), settings);
    EXPECT_EQ(main_walk, walk_alone(project.root(), settings));
    EXPECT_EQ(plain_walk, walk_alone(project.root(), plain));
  }
}

}  // namespace tolvar::core
