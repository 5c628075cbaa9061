/*
 * Tests `detect_areas`, `slugify` and `unique_slug`. `scan_of` builds a `ScanResult` from paths
 * given relative to a root and sorts it the same way the scanner does. `describe` prints each area
 * as one line, so a whole split can be checked against one string. The expected texts show the
 * rules. Areas are the outermost manifest directories, and they appear only when there are at
 * least two of them. Files under no area fall into a trailing catch-all whose path is
 * `(unassigned)`, and that catch-all appears only when such files exist.
 */
#include "format/areas.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "base/path_order.h"

namespace tolvar::format {
namespace {

namespace fs = std::filesystem;

// One manifest to place in a fake scan; `name` is copied into the manifest's name so slug
// derivation from it can be tested.
struct ManifestAt {
  std::string path = "";  // relative to the root
  std::optional<std::string> name = std::nullopt;
};

// Joins every path onto `root` and then sorts both lists with `base::sort_by_path`. The indices in
// each expected area therefore refer to sorted positions, not to the order of the arguments; the
// notes inside the cases spell out that order.
base::ScanResult scan_of(const fs::path& root, const std::vector<ManifestAt>& manifests,
                         const std::vector<std::string>& files) {
  base::ScanResult scan;
  scan.root = root;
  for (const ManifestAt& at : manifests) {
    base::Manifest manifest;
    manifest.path = root / at.path;
    manifest.name = at.name;
    scan.manifests.push_back(manifest);
  }
  for (const std::string& path : files) {
    base::FileRecord file;
    file.path = root / path;
    scan.files.push_back(file);
  }
  // Sorting here copies the scan's usual order; without it, the expected indices would follow
  // argument order.
  base::sort_by_path(scan.manifests);
  base::sort_by_path(scan.files);
  return scan;
}

// Comma-joined indices with no trailing comma; an empty list gives "", which prints as `[]`.
std::string indices(const std::vector<std::size_t>& list) {
  std::string text;
  for (std::size_t i : list) text += (text.empty() ? "" : ",") + std::to_string(i);
  return text;
}

// One line per area: slug, name, path, manifest and file indices.
std::string describe(const std::vector<Area>& areas) {
  std::string text;
  for (const Area& area : areas) {
    text += area.slug + " | " + area.name + " | " + area.path + " | m[" + indices(area.manifests) + "] f[" +
            indices(area.files) + "]\n";
  }
  return text;
}

// A manifest at the root, or every manifest lying under one outermost directory, gives no split.
// Two manifests in one directory count as one. Slugs that collide are numbered in path order:
// `apps/web` sorts before `apps-web`, so the latter becomes `apps-web-2`. A real directory named
// `other` keeps `other`, which pushes the catch-all to `other-2`. A `(root)` directory takes its
// slug from its manifest's name when there is one.
TEST(AreasTest, DetectsTopLevelManifestDirectories) {
  struct Case {
    const char* name;
    std::vector<ManifestAt> manifests;
    std::vector<std::string> files;
    std::string expected;
  };
  const Case cases[] = {
      {"no manifest", {}, {"a.ts"}, ""},
      {"one manifest", {{"apps/web/package.json"}}, {"apps/web/a.ts", "b.ts"}, ""},
      {"two sub-projects and loose files",
       {{"apps/web/package.json"}, {"apps/api/package.json"}},
       {"apps/web/src/page.tsx", "apps/api/main.py", "scripts/deploy.js", "apps/shared.ts"},
       // files sorted: apps/api/main.py, apps/shared.ts, apps/web/src/page.tsx, scripts/deploy.js
       "apps-api | apps/api | apps/api | m[0] f[0]\n"
       "apps-web | apps/web | apps/web | m[1] f[2]\n"
       "other | other | (unassigned) | m[] f[1,3]\n"},
      {"a root manifest never splits",
       {{"package.json"}, {"apps/web/package.json"}, {"apps/api/package.json"}},
       {"apps/web/a.ts"},
       ""},
      {"all manifests below one directory",
       {{"apps/web/package.json"}, {"apps/web/plugins/x/package.json"}},
       {"apps/web/a.ts"},
       ""},
      {"nested manifest joins its top-level area",
       {{"apps/web/package.json"}, {"apps/web/plugins/x/package.json"}, {"tools/pyproject.toml"}},
       {"apps/web/plugins/x/index.js", "apps/web/a.ts", "tools/run.py"},
       // files sorted: apps/web/a.ts, apps/web/plugins/x/index.js, tools/run.py
       "apps-web | apps/web | apps/web | m[0,1] f[0,1]\n"
       "tools | tools | tools | m[2] f[2]\n"},
      {"two manifests in one directory count once",
       {{"api/package.json"}, {"api/composer.json"}},
       {"api/a.php"},
       ""},
      {"an area without files still stands",
       {{"web/package.json"}, {"docs/package.json"}},
       {"web/a.ts"},
       "docs | docs | docs | m[0] f[]\n"
       "web | web | web | m[1] f[0]\n"},
      {"a/b orders before a-b and both slugs collide",
       {{"apps-web/package.json"}, {"apps/web/package.json"}},
       {},
       "apps-web | apps/web | apps/web | m[0] f[]\n"
       "apps-web-2 | apps-web | apps-web | m[1] f[]\n"},
      {"a directory named other keeps its slug",
       {{"other/package.json"}, {"web/package.json"}},
       {"README.js", "other/a.js"},
       "other | other | other | m[0] f[1]\n"
       "web | web | web | m[1] f[]\n"
       "other-2 | other | (unassigned) | m[] f[0]\n"},
      {"names without letters or digits",
       {{"__/package.json"}, {"@@/package.json"}},
       {},
       "root | @@ | @@ | m[0] f[]\n"
       "root-2 | __ | __ | m[1] f[]\n"},
      {"a directory named (root) takes its manifest's name",
       {{"(root)/package.json", "acme/web-app"}, {"svc/package.json"}},
       {},
       "acme-web-app | (root) | (root) | m[0] f[]\n"
       "svc | svc | svc | m[1] f[]\n"},
      {"an unnamed manifest in (root)",
       {{"(root)/package.json"}, {"svc/package.json"}},
       {},
       "root | (root) | (root) | m[0] f[]\n"
       "svc | svc | svc | m[1] f[]\n"},
  };
  // Every case scans under the same absolute root, so only the relative layout changes from case
  // to case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(detect_areas(scan_of("/srv/repo", c.manifests, c.files))), c.expected);
  }
}

// The root is spelled five ways: relative, with a trailing slash, and with a doubled separator.
// Each spelling must strip to the same relative paths and give the same three areas.
TEST(AreasTest, RootFormsStripTheSameComponents) {
  const std::string expected =
      "api | api | api | m[0] f[0]\n"
      "web | web | web | m[1] f[1]\n"
      "other | other | (unassigned) | m[] f[2]\n";
  // Each root string builds its own scan, so a failure names the spelling that broke.
  for (const char* root : {".", "./", "/srv/repo", "/srv/repo/", "/srv//repo"}) {
    SCOPED_TRACE(root);
    const base::ScanResult scan =
        scan_of(root, {{"api/package.json"}, {"web/package.json"}}, {"api/a.py", "web/b.ts", "x.js"});
    EXPECT_EQ(describe(detect_areas(scan)), expected);
  }
}

// A file whose path does not lie under the root cannot belong to any area, so it goes to the
// catch-all.
TEST(AreasTest, FilesOutsideTheRootGoToTheCatchAll) {
  base::ScanResult scan = scan_of("/srv/repo", {{"api/package.json"}, {"web/package.json"}}, {"web/b.ts"});
  base::FileRecord outside;
  outside.path = "/elsewhere/web/c.ts";
  // It is pushed after `scan_of` has sorted, so it stays last at index 1, after `web/b.ts` at
  // index 0.
  scan.files.push_back(outside);
  EXPECT_EQ(describe(detect_areas(scan)),
            "api | api | api | m[0] f[]\n"
            "web | web | web | m[1] f[0]\n"
            "other | other | (unassigned) | m[] f[1]\n");
}

#ifndef _WIN32
// Names that are not UTF-8 are told apart by their bytes: dropping them would
// merge the two sub-projects and make each look like the root.
TEST(AreasTest, DirectoriesThatAreNotUtf8StayApart) {
  // Both names are shown with the same replacement bytes. The areas stay apart only through their
  // raw bytes, and the two slugs collide into `root` and `root-2`.
  const base::ScanResult scan =
      scan_of("/srv/repo", {{"\xfe/package.json"}, {"\xff/package.json"}}, {"\xff/a.ts", "\xfe/b.ts"});
  EXPECT_EQ(describe(detect_areas(scan)),
            "root | \xEF\xBF\xBD | \xEF\xBF\xBD | m[0] f[0]\n"
            "root-2 | \xEF\xBF\xBD | \xEF\xBF\xBD | m[1] f[1]\n");
}
#endif

// The rows show the rule. ASCII letters and digits are lowercased and kept. Any other character
// becomes one `-`, and a multi-byte character also gives only one. Dashes are trimmed at both ends
// but not collapsed inside: `apps/_web_` gives `apps--web`. A result with nothing left becomes
// `root`, as for "" and `-/_.`.
TEST(AreasTest, Slugify) {
  struct Case {
    const char* text;
    const char* slug;
  };
  const Case cases[] = {
      {"apps/web", "apps-web"},
      {"packages/UI Kit", "packages-ui-kit"},
      {"apps/_web_", "apps--web"},
      {"v2.api", "v2-api"},
      {"\xC3\x9C" "ber/caf\xC3\xA9", "ber-caf"},  // one '-' per character, whatever its length
      {"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c", "a-b-c"},
      {"", "root"},
      {"-/_.", "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(slugify(c.text), c.slug);
  }
}

// Returns the name if it is free, and otherwise tries the suffixes -2, -3 and so on, from 2
// upward, returning the first that is free. Each returned slug is recorded in `slugs.taken`. For
// example: after web, web-2 and web-3 are taken, `web` tries 2 and 3 and gets web-4. `web-2` is
// itself taken, so it becomes web-2-2.
TEST(AreasTest, UniqueSlugNumbersCollisionsFromTwo) {
  SlugSet slugs;
  EXPECT_EQ(unique_slug("web", slugs), "web");
  EXPECT_EQ(unique_slug("web", slugs), "web-2");
  EXPECT_EQ(unique_slug("web-3", slugs), "web-3");
  EXPECT_EQ(unique_slug("web", slugs), "web-4");
  EXPECT_EQ(unique_slug("web-2", slugs), "web-2-2");
  // a number a name took for itself after the count went past it
  EXPECT_EQ(unique_slug("web-5", slugs), "web-5");
  EXPECT_EQ(unique_slug("web", slugs), "web-6");
  EXPECT_EQ(unique_slug("api", slugs), "api");
  EXPECT_EQ(slugs.taken,
            (std::set<std::string>{"api", "web", "web-2", "web-2-2", "web-3", "web-4", "web-5", "web-6"}));
}

// Names without an ASCII letter or digit all slugify to "root"; numbering
// them stays that of a search from 2, whatever names took numbers before.
TEST(AreasTest, NamesThatSlugifyAlikeAreNumberedInOrder) {
  // After sorting by bytes, the manifests come in the order shown: `!`, `#root-3`, `+`, `-`, `_`,
  // then the two multi-byte names. `#root-3` slugifies to `root-3`, which is still free. So `+`
  // searches from 2 and gets root-2, and `-` skips 2 and 3 and gets root-4.
  const base::ScanResult scan = scan_of("/srv/repo",
                                        {{"!/package.json"},
                                         {"#root-3/package.json"},
                                         {"+/package.json"},
                                         {"-/package.json"},
                                         {"_/package.json"},
                                         {"\xC3\xA9/package.json"},
                                         {"\xE2\x82\xAC/package.json"}},
                                        {"loose.ts"});
  std::vector<std::string> slugs;
  for (const Area& area : detect_areas(scan)) slugs.push_back(area.slug);
  EXPECT_EQ(slugs, (std::vector<std::string>{"root", "root-3", "root-2", "root-4", "root-5", "root-6", "root-7",
                                             "other"}));

  SlugSet many;
  // A thousand calls on one name must give root, root-2 and so on up to root-1000, with no gaps
  // and no repeats.
  for (int i = 1; i <= 1000; ++i) {
    const std::string expected = i == 1 ? "root" : "root-" + std::to_string(i);
    ASSERT_EQ(unique_slug("root", many), expected);
  }
}

}  // namespace
}  // namespace tolvar::format
