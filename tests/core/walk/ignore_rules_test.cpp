/*
 * Tests parse_ignore_rules and match_ignore_rules on one ignore text, git_directory on a plain and
 * a linked .git, and global_excludes_path as it reads HOME, XDG_CONFIG_HOME and the user's git
 * config files.
 */
#include "core/walk/ignore_rules.h"

#include <gtest/gtest.h>

#include "support/environment_override.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace fs = std::filesystem;

TEST(IgnoreRulesTest, LastMatchingLineDecides) {
  // The text opens with a UTF-8 byte-order mark, mixes CRLF and LF endings and ends with no
  // newline. "[broken" is a malformed line that is dropped without failing the parse, and "#
  // keep.log" is a comment.
  const IgnoreRules rules = parse_ignore_rules(
      "\xEF\xBB\xBF*.log\r\n"
      "!keep.log\r\n"
      "[broken\n"
      "keep.log.d/\n"
      "# keep.log\n"
      "secret.*");
  struct Case {
    const char* path;
    bool is_dir;
    IgnoreMatch expected;
  };
  // "sub/keep.log" matches both "*.log" and the later "!keep.log", and the later line gives
  // Whitelist. "[broken" gives None because its line was dropped rather than read literally.
  const Case cases[] = {
      {"a.log", false, IgnoreMatch::Ignore},
      {"sub/keep.log", false, IgnoreMatch::Whitelist},
      {"keep.log.d", true, IgnoreMatch::Ignore},
      {"secret.txt", false, IgnoreMatch::Ignore},
      {"[broken", false, IgnoreMatch::None},
      {"a.txt", false, IgnoreMatch::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(match_ignore_rules(rules, c.path, c.is_dir), c.expected);
  }
}

TEST(IgnoreRulesTest, GitDirectoryOfAWorktreeFile) {
  // sub/.git is a file holding a gitdir line rather than a directory.
  testing::TempProject project({{"repo/.git/HEAD", ""}, {"sub/.git", "gitdir: ../repo/.git/modules/sub\n"}});
  EXPECT_EQ(git_directory(project.path("repo")), project.path("repo") / ".git");
  // The gitdir value is joined onto the worktree path as written, without being normalized.
  EXPECT_EQ(git_directory(project.path("sub")), project.path("sub") / "../repo/.git/modules/sub");
  // The project root has no .git entry of its own, so it has no git directory.
  EXPECT_EQ(git_directory(project.root()), std::nullopt);
}

TEST(IgnoreRulesTest, GlobalExcludesFileFromTheUsersGitConfig) {
  testing::TempProject home;
  const std::string home_dir = home.root().string();
  {
    // A nullopt value unsets XDG_CONFIG_HOME, so the default falls back to
    // $HOME/.config/git/ignore.
    testing::EnvironmentOverride env({{"HOME", home_dir}, {"XDG_CONFIG_HOME", std::nullopt}});
    EXPECT_EQ(global_excludes_path(), home.path(".config/git/ignore"));
  }
  {
    testing::EnvironmentOverride env({{"HOME", home_dir}, {"XDG_CONFIG_HOME", home_dir + "/xdg"}});
    EXPECT_EQ(global_excludes_path(), home.path("xdg/git/ignore"));
    // A core.excludesFile in the XDG config file replaces the default path.
    home.write("xdg/git/config", "[core]\n\texcludesFile = /from/xdg\n");
    EXPECT_EQ(global_excludes_path(), fs::path("/from/xdg"));
    // ~/.gitconfig is read after the XDG file and wins
    home.write(".gitconfig",
               "[user]\n  excludesfile = /not/core\n"
               "[core \"sub\"]\n  excludesfile = /not/core/either\n"
               "[Core]\n  ExcludesFile = \"~/my ignores\" ; a comment\n");
    // Only the plain [core] section counts, with section and key matched without regard to case;
    // [user] and the [core "sub"] subsection are passed over. The value loses its quotes and its
    // ";" comment, and "~" becomes HOME.
    EXPECT_EQ(global_excludes_path(), home.path("my ignores"));
  }
}

}  // namespace tolvar::core
