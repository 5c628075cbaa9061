#include "core/syntax/parse.h"

#include <gtest/gtest.h>

#include "support/temp_project.h"

namespace tolvar::core {

TEST(ParseTest, LanguageFromExtension) {
  struct Case {
    const char* path;
    std::optional<Language> language;
  };
  const Case cases[] = {
      {"Button.TSX", Language::Tsx},
      {"src/index.d.ts", Language::Typescript},
      {"module.MJS", Language::Javascript},
      {"a.cjs", Language::Javascript},
      {"App.jsx", Language::Jsx},
      {"stubs.pyi", Language::Python},
      {"view.phtml", Language::Php},
      {"old.php3", Language::Php},
      {".ts", std::nullopt},
      {"Makefile", std::nullopt},
      {"name.", std::nullopt},
      {"a.php7", std::nullopt},
      {"a.mts", std::nullopt},
      {"a.cts", std::nullopt},
      {"a.vue", std::nullopt},
      {"dir/..", std::nullopt},
      {"a.t\xC3\xA9", std::nullopt},
      {"dir.ts/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(language_from_path(c.path), c.language);
  }
}

TEST(ParseTest, RefusesGrammarsOfOtherVersions) {
  EXPECT_FALSE(check_language_version(13));
  EXPECT_FALSE(check_language_version(14));
  const std::optional<ScanError> error = check_language_version(15);
  ASSERT_TRUE(error);
  EXPECT_EQ(display(*error),
            "tree-sitter language load failed: Incompatible language version 15. Expected minimum 13, maximum 14");
  EXPECT_TRUE(check_language_version(12));
}

TEST(ParseTest, EveryGrammarLoads) {
  for (Language language : {Language::Typescript, Language::Tsx, Language::Javascript, Language::Jsx,
                            Language::Python, Language::Php}) {
    SCOPED_TRACE(std::string(to_string(language)));
    EXPECT_TRUE(make_parser(language));
  }
}

}  // namespace tolvar::core
