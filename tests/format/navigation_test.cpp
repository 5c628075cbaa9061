/*
 * Checks the Markdown navigation documents built from a scan: the index that render_navigation
 * makes over a list of areas, the per-area documents from render_area and the framework label set
 * of an area. It also checks, against golden files, the documents for a fixture monorepo split by
 * detect_areas. Most tests build a ScanResult by hand with helpers that put every path under one
 * root and compare whole texts. Each Area is given as three strings followed by the indices of its
 * manifests and of its files within the scan. The cap test instead cuts out single sections with
 * section() and checks only their start and end.
 */
#include "format/navigation.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "dict/builtin.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "format/fixture_scan.h"
#include "format/infra.h"
#include "support/golden.h"
#include "support/tag_files.h"

namespace tolvar::format {
namespace {

// Given with no trailing separator. The rendered documents show paths relative to it, such as
// `web/a.ts`.
const std::string root = "/srv/repo";

// Builds a file record at root + "/" + path. The language defaults to Typescript, which the
// documents list as typescript.
base::FileRecord file_at(const std::string& path, base::Language language = base::Language::Typescript) {
  base::FileRecord file;
  file.path = root + "/" + path;
  file.language = language;
  return file;
}

base::Endpoint endpoint(base::HttpMethod method, const std::string& path, base::EndpointSource source) {
  // The third member is left empty and the line is set to 1. Only the method, path and source vary
  // between tests.
  return {method, path, std::nullopt, 1, source};
}

base::Manifest manifest_at(const std::string& path, std::optional<std::string> name,
                           std::optional<std::string> version, std::vector<std::string> framework_labels = {}) {
  base::Manifest manifest;
  manifest.path = root + "/" + path;
  manifest.name = std::move(name);
  manifest.version = std::move(version);
  // Each label becomes one framework tag, all with the same second argument to heuristic_tag.
  for (std::string& label : framework_labels) manifest.framework_tags.push_back(base::heuristic_tag(label, "rule"));
  return manifest;
}

// Indices 0 to count-1, so an area can own every file of a scan. A count of zero gives an empty
// list.
std::vector<std::size_t> all_indices(std::size_t count) {
  std::vector<std::size_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) indices[i] = i;
  return indices;
}

// The part of `text` from the line that begins with `heading` to the end of
// its section.
std::string section(const std::string& text, const std::string& heading) {
  // The heading is searched with a newline on each side, so it must be a whole line that is not
  // the first of the text. When it is missing, the result is empty.
  const std::size_t begin = text.find("\n" + heading + "\n");
  if (begin == std::string::npos) return "";
  const std::size_t end = text.find("\n\n", begin + 1);
  // The substring starts after the leading newline. Its length, end - begin, keeps the first
  // newline of the blank-line gap, so the section ends with its last line's newline. A section
  // with no blank line after it runs to the end of the text.
  return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin);
}

// Four areas over three manifests and three files. The index counts files and endpoints from each
// area's file indices, not from paths, and takes framework names only from the area's manifests.
// Not every tag is shown: the express and react labels give nothing here. Web's names come out as
// Django before Next.js, though its manifest gives them the other way round.
TEST(NavigationTest, IndexListsAreasAndTheWrittenDocuments) {
  base::ScanResult scan;
  scan.root = root;
  scan.manifests = {manifest_at("api/package.json", "api", "2.0.0", {"framework-express", "framework-nestjs"}),
                    manifest_at("web/package.json", "web", std::nullopt, {"framework-nextjs", "framework-django"}),
                    manifest_at("x/package.json", std::nullopt, std::nullopt, {"framework-react"})};
  scan.files = {file_at("api/a.ts"), file_at("loose.py", base::Language::Python), file_at("web/b.ts")};
  scan.files[0].endpoints = {endpoint(base::HttpMethod::Get, "/a", base::EndpointSource::JsMethodCall),
                             endpoint(base::HttpMethod::Post, "/a", base::EndpointSource::JsMethodCall)};
  scan.files[1].endpoints = {endpoint(base::HttpMethod::Get, "/l", base::EndpointSource::PythonDecorator)};
  const std::vector<Area> areas = {{"api", "api", "api", {0}, {0}},
                                   {"web", "web", "web", {1}, {2}},
                                   {"x", "x", "x", {2}, {}},
                                   {"other", "other", "(unassigned)", {}, {1}}};

  // The lines before the cross-cutting list are fixed. The area count in the first sentence
  // matches the four entries of areas.
  const std::string head =
      "# Tolvar navigation\n"
      "\n"
      "This repository is split into 4 areas. Attach the area file that matches your question; attach "
      "`conventions.md` for the global stack and layout. The full graph in `--full` artifacts spans all areas.\n"
      "\n"
      "## Areas\n"
      "- **api** (`api`) -> `area-api.md` - NestJS; 1 file(s), 2 endpoint(s)\n"
      "- **web** (`web`) -> `area-web.md` - Django, Next.js; 1 file(s), 0 endpoint(s)\n"
      "- **x** (`x`) -> `area-x.md` - 0 file(s), 0 endpoint(s)\n"
      "- **other** (`(unassigned)`) -> `area-other.md` - 1 file(s), 1 endpoint(s)\n"
      "\n"
      "## Cross-cutting\n";
  const std::string infra =
      "- **Containers / infrastructure** -> `infra.md` - Dockerfiles and Compose stack (spans areas)\n";
  const std::string conventions = "- **Global stack, layout, libraries** -> `conventions.md`\n";
  const std::string schemas = "- **All endpoints and data schemas** -> `schemas.md`\n";
  const std::string tail =
      "\n"
      "## Full structured graph (`--full`)\n"
      "- `context.txt`, `context.ndjson` - one structured graph over the whole repo; cross-area references are "
      "kept intact here.\n";

  struct Case {
    WrittenDocuments written;
    std::string cross_cutting;
  };
  // Each flag adds its own line around the conventions line, which is listed in every case. The
  // infrastructure line goes before it and the schemas line after it.
  const Case cases[] = {
      {{.infra_written = false, .schemas_written = false}, conventions},
      {{.infra_written = true, .schemas_written = false}, infra + conventions},
      {{.infra_written = false, .schemas_written = true}, conventions + schemas},
      {{.infra_written = true, .schemas_written = true}, infra + conventions + schemas},
  };
  for (const Case& c : cases) {
    // The trace label is the two flags written as digits, such as 10 for infrastructure alone.
    SCOPED_TRACE(std::to_string(c.written.infra_written) + std::to_string(c.written.schemas_written));
    EXPECT_EQ(render_navigation(scan, areas, c.written), head + c.cross_cutting + tail);
  }
}

// With no manifest indices the header says (no manifest). Languages are deduplicated and sorted.
// Without endpoints or tags, no section follows the stack.
TEST(NavigationTest, AreaDocumentOfACatchAllArea) {
  base::ScanResult scan;
  scan.root = root;
  scan.files = {file_at("b.py", base::Language::Python), file_at("c.tsx", base::Language::Tsx),
                file_at("d.py", base::Language::Python)};
  const Area other{"other", "other", "(unassigned)", {}, {0, 1, 2}};
  EXPECT_EQ(render_area(scan, other),
            "# Tolvar area: other\n"
            "\n"
            "Path: `(unassigned)` | (no manifest) | 3 file(s)\n"
            "\n"
            "## Stack\n"
            "- **Languages**: python, tsx\n");
}

// Three manifests and three files in one area. The header joins the manifests as name@version, as
// unnamed when there is no name (its 9.9.9 is then dropped), and as the bare name when there is no
// version. Libraries come from the dependencies of all three manifests, mapped to display names
// and grouped by category. zod, repeated and also spelled Zod, shows once. Within a group the
// names follow byte order, Vitest before pytest.
TEST(NavigationTest, AreaDocumentWithManifestsLibrariesEndpointsAndTaggedFiles) {
  base::ScanResult scan;
  scan.root = root;
  scan.manifests = {manifest_at("web/package.json", "web", "1.0.0", {"framework-nextjs", "framework-react"}),
                    manifest_at("web/sub/package.json", std::nullopt, "9.9.9"),
                    manifest_at("web/tool/package.json", "tool", std::nullopt)};
  scan.manifests[0].dependencies = {"zod", "prisma", "@prisma/client", "vitest"};
  scan.manifests[1].dependencies = {"pytest", "zod", "Zod"};
  scan.files = {file_at("web/a.ts"), file_at("web/b.js", base::Language::Javascript), file_at("web/c.ts")};
  // the Next.js endpoint comes second but its style sorts first
  scan.files[0].endpoints = {endpoint(base::HttpMethod::Delete, "/x/:id", base::EndpointSource::JsMethodCall),
                             endpoint(base::HttpMethod::Get, "/api/y", base::EndpointSource::NextjsRouteHandler)};
  // Endpoint lines keep the order of the files and of each file's list. The count line names each
  // distinct source once.
  scan.files[2].endpoints = {endpoint(base::HttpMethod::Any, "/z", base::EndpointSource::JsMethodCall)};
  // Tags are deduplicated and sorted per file, so the line reads a, b. A file with no tags,
  // web/b.js, is left out of Notable files.
  scan.files[0].semantic_tags = {base::heuristic_tag("b", "r"), base::heuristic_tag("a", "r"),
                                 base::heuristic_tag("b", "r")};
  scan.files[2].semantic_tags = {base::heuristic_tag("Z", "r")};
  const Area web{"web", "web", "web", {0, 1, 2}, {0, 1, 2}};
  EXPECT_EQ(render_area(scan, web),
            "# Tolvar area: web\n"
            "\n"
            "Path: `web` | web@1.0.0, unnamed, tool | 3 file(s)\n"
            "\n"
            "## Stack\n"
            "- **Frontend framework**: Next.js\n"
            "- **Languages**: javascript, typescript\n"
            "\n"
            "## Library choices\n"
            "- **ORM / DB**: Prisma, Prisma client\n"
            "- **testing**: Vitest, pytest\n"
            "- **validation**: Zod\n"
            "\n"
            "## API surface\n"
            "3 endpoint(s) (JS member-calls (Express/Koa), Next.js App Router)\n"
            "- `DELETE /x/:id`\n"
            "- `GET /api/y`\n"
            "- `ANY /z`\n"
            "\n"
            "## Notable files\n"
            "- `web/a.ts` - a, b\n"
            "- `web/c.ts` - Z\n");
}

// An area with manifests but no file indices prints only its header unless a manifest's framework
// maps to a stack line. The vue label adds nothing; the laravel one adds a Backend framework
// entry.
TEST(NavigationTest, AreaWithoutFilesShowsOnlyWhatItsManifestsSay) {
  base::ScanResult scan;
  scan.root = root;
  scan.manifests = {manifest_at("docs/package.json", "docs", std::nullopt, {"framework-vue"}),
                    manifest_at("site/package.json", "site", std::nullopt, {"framework-laravel"})};
  EXPECT_EQ(render_area(scan, {"docs", "docs", "docs", {0}, {}}),
            "# Tolvar area: docs\n"
            "\n"
            "Path: `docs` | docs | 0 file(s)\n");
  EXPECT_EQ(render_area(scan, {"site", "site", "site", {1}, {}}),
            "# Tolvar area: site\n"
            "\n"
            "Path: `site` | site | 0 file(s)\n"
            "\n"
            "## Stack\n"
            "- **Backend framework**: Laravel\n");
}

// Each case puts count files in one catch-all area, every file with one endpoint and one tag.
// Tracing count 61: the API section lists /e0 to /e59, then one remainder line pointing to the
// other documents. Notable files stops at f39.ts and sums up the other 21 files. At 40 both lists
// fit, and neither gets a remainder line.
TEST(NavigationTest, EndpointsAndNotableFilesAreCapped) {
  struct Case {
    std::size_t count;
    std::string endpoint_tail;
    std::string notable_tail;
  };
  // 60 endpoint lines and 40 file lines at most, then one line for the rest
  const Case cases[] = {
      {40, "- `GET /e39`\n", "- `f39.ts` - t\n"},
      {41, "- `GET /e40`\n", "- `f39.ts` - t\n- ... 1 more\n"},
      {60, "- `GET /e59`\n", "- `f39.ts` - t\n- ... 20 more\n"},
      {61, "- `GET /e59`\n- ... 1 more (see `schemas.md` / `context.txt`)\n", "- `f39.ts` - t\n- ... 21 more\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    base::ScanResult scan;
    scan.root = root;
    for (std::size_t i = 0; i < c.count; ++i) {
      base::FileRecord file = file_at("f" + std::to_string(i) + ".ts");
      file.endpoints = {endpoint(base::HttpMethod::Get, "/e" + std::to_string(i), base::EndpointSource::JsMethodCall)};
      file.semantic_tags = {base::heuristic_tag("t", "r")};
      scan.files.push_back(file);
    }
    const std::string text = render_area(scan, {"other", "other", "(unassigned)", {}, all_indices(c.count)});
    const std::string api = section(text, "## API surface");
    // The count line gives the full number of endpoints even when the list below it is cut.
    EXPECT_TRUE(api.starts_with("## API surface\n" + std::to_string(c.count) +
                                " endpoint(s) (JS member-calls (Express/Koa))\n- `GET /e0`\n"))
        << api;
    EXPECT_TRUE(api.ends_with("\n" + c.endpoint_tail)) << api;
    // No case may show a 61st endpoint or a 41st file, whatever its count.
    EXPECT_EQ(api.find("/e60`"), std::string::npos);
    const std::string notable = section(text, "## Notable files");
    EXPECT_TRUE(notable.ends_with("\n" + c.notable_tail)) << notable;
    EXPECT_EQ(notable.find("f40.ts"), std::string::npos);
  }
}

// The labels of the manifests at the given indices are merged into a std::set, so x, held by both
// a and c, appears once and W sorts before x and y. Manifest b is not indexed and adds nothing. An
// empty index list gives an empty set.
TEST(NavigationTest, AreaFrameworkLabelsGatherTheIndexedManifests) {
  const std::vector<base::Manifest> manifests = {manifest_at("a/package.json", "a", std::nullopt, {"y", "x"}),
                                                 manifest_at("b/package.json", "b", std::nullopt, {"z"}),
                                                 manifest_at("c/package.json", "c", std::nullopt, {"x", "W"})};
  EXPECT_EQ(area_framework_labels(manifests, {0, 2}), (std::set<std::string>{"W", "x", "y"}));
  EXPECT_TRUE(area_framework_labels(manifests, {}).empty());
}

// tests/fixtures/monorepo tagged with the built-in dictionaries, as a scan
// run would see it: two sub-projects (one with a nested manifest), loose
// files, a Dockerfile and a compose file.
TEST(NavigationTest, MonorepoDocuments) {
  // Scanned and tagged as a run would do it, with dictionary warnings going to stderr.
  base::ScanResult scan = testing::scan_fixture("monorepo");
  testing::tag_files(
      dict::DictionaryMatcher(dict::load_embedded_dictionaries(dict::builtin_dictionaries(), base::warn_to_stderr)),
      scan);

  const std::vector<Area> areas = detect_areas(scan);
  // Three areas are expected. The loop below checks one golden file per area, named after its
  // slug.
  ASSERT_EQ(areas.size(), 3u);
  testing::expect_golden(render_navigation(scan, areas, {.infra_written = true, .schemas_written = true}),
                         "monorepo/context.md");
  for (const Area& area : areas) {
    SCOPED_TRACE(area.slug);
    testing::expect_golden(render_area(scan, area), "monorepo/area-" + area.slug + ".md");
  }
  // render_infra returns an optional. With the fixture's Dockerfile and compose file it must hold
  // a document.
  const std::optional<std::string> infra = render_infra(scan);
  ASSERT_TRUE(infra);
  testing::expect_golden(*infra, "monorepo/infra.md");
}

}  // namespace
}  // namespace tolvar::format
