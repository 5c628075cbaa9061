/*
 * Tests render_schemas, which turns a scan into a Markdown document with a header line of counts
 * and then sections for manifests, Strapi content types and endpoints. When there is nothing to
 * show, it returns nullopt instead of a document. Each hand-built test compares the whole text,
 * which fixes heading labels, section order, root-relative paths and the rule that empty lists get
 * no line. The last test renders scans of fixture projects and compares them with golden files.
 */
#include "format/schemas.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/fixture_scan.h"
#include "support/golden.h"

namespace tolvar::format {
namespace {

// A file alone does not make a document: with no manifests, no Strapi schemas and no endpoints,
// the result stays empty, whether or not the scan holds files.
TEST(SchemasTest, NothingToSayGivesNoDocument) {
  base::ScanResult scan;
  scan.root = ".";
  EXPECT_FALSE(render_schemas(scan));
  base::FileRecord file;
  file.path = "./a.ts";
  scan.files = {file};
  EXPECT_FALSE(render_schemas(scan));
}

TEST(SchemasTest, ManifestsShowLabelsAndNonEmptyLists) {
  base::ScanResult scan;
  scan.root = "/srv/app";
  base::Manifest bare;
  // This manifest has a version but no name, so its heading is "<unnamed>" and the version shows
  // nowhere; name@version appears only when both are set.
  bare.path = "/srv/app/tools/package.json";
  bare.version = "9.9.9";
  base::Manifest full;
  full.kind = base::ManifestKind::PhpComposer;
  full.path = "/srv/app/composer.json";
  full.name = "acme/app";
  full.version = "1.0.0";
  // stored order, not sorted
  full.framework_tags = {base::heuristic_tag("framework-symfony", "dep"),
                         base::heuristic_tag("framework-laravel", "dep")};
  // Lists print comma-joined in stored order, with their count in parentheses, while the
  // frameworks line carries no count; an empty list, as in the other two manifests, prints no line
  // at all.
  full.dependencies = {"php", "laravel/framework"};
  full.scripts = {"test"};
  base::Manifest named;
  named.path = "/srv/app/web/package.json";
  named.name = "web";
  // Manifests come out in stored order, each block after a blank line, with paths shown relative
  // to the root "/srv/app".
  scan.manifests = {bare, full, named};
  EXPECT_EQ(*render_schemas(scan),
            "# Tolvar schemas\n"
            "\n"
            "Root: `/srv/app` \xc2\xb7 Manifests: 3 \xc2\xb7 Strapi schemas: 0 \xc2\xb7 Endpoints: 0\n"
            "\n"
            "## Manifests\n"
            "\n"
            "### <unnamed>\n"
            "- path: `tools/package.json`\n"
            "\n"
            "### acme/app@1.0.0\n"
            "- path: `composer.json`\n"
            "- frameworks: framework-symfony, framework-laravel\n"
            "- dependencies (2): php, laravel/framework\n"
            "- scripts (1): test\n"
            "\n"
            "### web\n"
            "- path: `web/package.json`\n");
}

// A file with no endpoints gets no heading. Within a file, endpoints keep their stored order, so
// L9 is listed before L3 rather than being sorted by line or path.
TEST(SchemasTest, EndpointsAreGroupedByFileInStoredOrder) {
  base::ScanResult scan;
  scan.root = ".";
  base::FileRecord quiet;
  quiet.path = "./a.py";
  base::FileRecord routes;
  routes.path = "./b/routes.php";
  // Fields run method, path, handler, line, source. The second endpoint has no handler, so its
  // line drops the "-> `handler`" part, and the method Any is written as ANY.
  routes.endpoints = {{base::HttpMethod::Post, "/z", "store", 9, base::EndpointSource::PhpRoute},
                      {base::HttpMethod::Any, "/a", std::nullopt, 3, base::EndpointSource::PhpRoute}};
  scan.files = {quiet, routes};
  EXPECT_EQ(*render_schemas(scan),
            "# Tolvar schemas\n"
            "\n"
            "Root: `.` \xc2\xb7 Manifests: 0 \xc2\xb7 Strapi schemas: 0 \xc2\xb7 Endpoints: 2\n"
            "\n"
            "## Endpoints\n"
            "\n"
            "### b/routes.php\n"
            "- `POST /z` -> `store` (L9)\n"
            "- `ANY /a` (L3)\n");
}

// The heading is the display name, or "<unnamed>" when there is none, even if singular or plural
// names exist, followed by the kind in italics. The singularName and pluralName lines appear only
// when those fields are set. The description is copied as it stands, so "*form*" is not escaped.
TEST(SchemasTest, StrapiTypesShowNamesAndAttributes) {
  base::ScanResult scan;
  scan.root = ".";
  base::StrapiSchema article;
  article.path = "./src/api/article/content-types/article/schema.json";
  article.kind = "collectionType";
  article.singular_name = "article";
  article.plural_name = "articles";
  article.display_name = "Article";
  article.description = "Long *form*";
  // Attribute fields run name, type, required flag, target. A target adds "-> target" and the
  // required flag adds "(required)", in that order.
  article.attributes = {{"title", "string", true, std::nullopt},
                        {"author", "relation", true, "api::author.author"},
                        {"tags", "relation", false, "api::tag.tag"}};
  base::StrapiSchema plural_only;
  plural_only.path = "./src/x/schema.json";
  plural_only.kind = "singleType";
  plural_only.plural_name = "xs";
  base::StrapiSchema singular;
  singular.path = "./src/y/schema.json";
  singular.kind = "collectionType";
  singular.singular_name = "y";
  scan.strapi_schemas = {article, plural_only, singular};
  EXPECT_EQ(*render_schemas(scan),
            "# Tolvar schemas\n"
            "\n"
            "Root: `.` \xc2\xb7 Manifests: 0 \xc2\xb7 Strapi schemas: 3 \xc2\xb7 Endpoints: 0\n"
            "\n"
            "## Strapi content types\n"
            "\n"
            "### Article _(collectionType)_\n"
            "- path: `src/api/article/content-types/article/schema.json`\n"
            "- singularName: `article`\n"
            "- pluralName: `articles`\n"
            "- description: Long *form*\n"
            "- attributes:\n"
            "  - `title`: string (required)\n"
            "  - `author`: relation -> api::author.author (required)\n"
            "  - `tags`: relation -> api::tag.tag\n"
            "\n"
            "### <unnamed> _(singleType)_\n"
            "- path: `src/x/schema.json`\n"
            "- pluralName: `xs`\n"
            "\n"
            "### y _(collectionType)_\n"
            "- path: `src/y/schema.json`\n"
            "- singularName: `y`\n");
}

TEST(SchemasTest, WholeDocumentsOfFixtureProjects) {
  for (const char* name : {"nextjs", "express", "laravel", "django", "strapi"}) {
    SCOPED_TRACE(name);
    // Each fixture is scanned and rendered, and the golden file is "<fixture>/schemas.md";
    // SCOPED_TRACE names the fixture in any failure.
    const std::optional<std::string> text = render_schemas(testing::scan_fixture(name));
    // ASSERT returns from the whole test body, so a fixture that gives no document also skips the
    // fixtures after it.
    ASSERT_TRUE(text);
    testing::expect_golden(*text, std::string(name) + "/schemas.md");
  }
}

}  // namespace
}  // namespace tolvar::format
