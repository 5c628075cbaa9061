/*
 * Tests the naming helpers the output formats share. relative_path strips a root from a path, and
 * relative_path_slash gives the same text with slashes. The enumeration name functions are checked
 * along with tag_labels, which dedupes and sorts labels, and project_framework_labels, which joins
 * the framework labels of every manifest.
 */
#include "format/vocabulary.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "base/path_text.h"
#include "support/platform.h"

namespace tolvar::format {
namespace {

// Root and path compare component by component after "." steps and repeated or trailing separators
// are ignored; each component must match whole and case-sensitively. A path equal to the root
// gives "". With no match, the path comes back exactly as stored; a relative path never matches an
// absolute root, and "./proj" does not match "proj". Only the matched prefix is normalised, so the
// rest keeps its own separators.
TEST(VocabularyTest, RelativePathStripsTheRootComponentByComponent) {
  struct Case {
    std::filesystem::path path;
    std::filesystem::path root;
    std::string relative;
  };
  const Case cases[] = {
      {"./src/a.ts", ".", "src/a.ts"},
      {"/srv/app/src/a.ts", "/srv/app", "src/a.ts"},
      {"/srv/app/src/a.ts", "/srv/app/", "src/a.ts"},
      {"/srv/app/src/a.ts", "/srv//app", "src/a.ts"},
      {"/srv//app/src/a.ts", "/srv/app", "src/a.ts"},
      {"proj/./src/a.ts", "proj", "src/a.ts"},
      {"./proj/a.ts", "proj", "./proj/a.ts"},
      {"/srv/app", "/srv/app", ""},
      {"/srv/app/", "/srv/app", ""},
      // a component compares whole, never as a prefix of text
      {"/srv/app-old/a.ts", "/srv/app", "/srv/app-old/a.ts"},
      {"/srv/App/a.ts", "/srv/app", "/srv/App/a.ts"},
      {"srv/app/a.ts", "/srv/app", "srv/app/a.ts"},
      {"../other/a.ts", ".", "../other/a.ts"},
      // separators inside the rest stay as stored
      {"./src//deep/a.ts", ".", "src//deep/a.ts"},
      {testing::path_with_non_unicode("/srv/app/caf", ".ts"), "/srv/app", "caf\xef\xbf\xbd.ts"},
      {testing::path_with_non_unicode("/elsewhere/caf", ".ts"), "/srv/app", "/elsewhere/caf\xef\xbf\xbd.ts"},
      // the scan joins with the platform's separator, and that is what shows
      {std::filesystem::path(".") / "src" / "a.ts", ".", testing::native_separators("src/a.ts")},
  };
  for (const Case& c : cases) {
    // The trace shows both paths through path_display, since a non-Unicode path cannot be printed
    // directly.
    SCOPED_TRACE(base::path_display(c.path) + " under " + base::path_display(c.root));
    EXPECT_EQ(relative_path(c.path, c.root), c.relative);
  }
}

// Only the slash form rewrites backslashes; relative_path returns them untouched as part of the
// name.
TEST(VocabularyTest, SlashFormTurnsEveryBackslashIntoASlash) {
  EXPECT_EQ(relative_path_slash("./src/a.ts", "."), "src/a.ts");
  // on this platform a backslash is part of a name, and only the shown text changes
  EXPECT_EQ(relative_path_slash("./src\\win\\a.ts", "."), "src/win/a.ts");
  EXPECT_EQ(relative_path("./src\\win\\a.ts", "."), "src\\win\\a.ts");
}

// Abbreviations are short and fold Trait and Enum into "other". Manifest and endpoint source names
// are the enumerator names in lowercase with no separators.
TEST(VocabularyTest, EnumerationNamesPerFormat) {
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Trait), "other");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Enum), "other");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::TypeAlias), "type");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Interface), "iface");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Function), "fn");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Module), "mod");
  EXPECT_EQ(kind_abbreviation(base::SymbolKind::Test), "test");
  EXPECT_EQ(manifest_kind_name(base::ManifestKind::PhpComposer), "phpcomposer");
  EXPECT_EQ(manifest_kind_name(base::ManifestKind::NodePackage), "nodepackage");
  EXPECT_EQ(endpoint_source_name(base::EndpointSource::NextjsRouteHandler), "nextjsroutehandler");
  EXPECT_EQ(endpoint_source_name(base::EndpointSource::PhpAttributeRoute), "phpattributeroute");
}

// Every tag gets the same source "rule", so the tags differ only by label.
std::vector<base::Tag> tags_of(const std::vector<std::string>& labels) {
  std::vector<base::Tag> tags;
  for (const std::string& label : labels) tags.push_back(base::heuristic_tag(label, "rule"));
  return tags;
}

// Results are sets, so duplicates collapse and the order is that of std::string comparison. "B"
// sorts before "a" by byte value, and a label starting with byte 0xc3 sorts after every ASCII
// label.
TEST(VocabularyTest, TagLabelsAreSortedByBytesWithoutDuplicates) {
  using Set = std::set<std::string>;
  EXPECT_EQ(tag_labels(tags_of({"b", "a", "B", "a"})), (Set{"B", "a", "b"}));
  EXPECT_EQ(tag_labels(tags_of({"x", "x", "x"})), (Set{"x"}));
  EXPECT_EQ(tag_labels({}), Set{});
  // bytes compare unsigned: a UTF-8 label sorts after every ASCII one
  const std::set<std::string> labels = tag_labels(tags_of({"\xc3\xa9t\xc3\xa9", "zone", "ab", "a"}));
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.end()),
            (std::vector<std::string>{"a", "ab", "zone", "\xc3\xa9t\xc3\xa9"}));
}

TEST(VocabularyTest, ProjectFrameworkLabelsJoinAllManifests) {
  base::Manifest web;
  web.framework_tags = tags_of({"framework-react", "framework-nextjs"});
  base::Manifest api;
  api.framework_tags = tags_of({"framework-express", "framework-react"});
  // framework-react appears in both manifests and is listed once.
  EXPECT_EQ(project_framework_labels({web, api}),
            (std::set<std::string>{"framework-express", "framework-nextjs", "framework-react"}));
}

}  // namespace
}  // namespace tolvar::format
