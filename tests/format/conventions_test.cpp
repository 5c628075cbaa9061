/*
 * Checks render_conventions, which turns a scan into a markdown document under a fixed intro, with
 * sections for layout, stack, library choices, containers and API surface. The manifest and file
 * helpers build records with just a path, name, version, framework tags, dependencies, language or
 * endpoint sources. Each test compares the whole rendered text. The cases show that a section
 * appears only when the scan gives it something to say, that the layout needs at least two
 * manifests, and that stack and library keys are sorted. Whole documents of the fixture projects
 * are held against golden files.
 */
#include "format/conventions.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/fixture_scan.h"
#include "support/golden.h"

namespace tolvar::format {
namespace {

// Every document starts with this intro; an empty scan renders it alone.
const std::string head =
    "# Tolvar conventions\n"
    "\n"
    "Architectural decisions and stack choices detected from manifests, dependencies, and file layout. Consult "
    "this artifact when answering \"how is X organized\" or \"which library does this project use for Y\" "
    "instead of scanning the codebase.\n";

base::Manifest manifest(const std::string& path, std::optional<std::string> name,
                        std::optional<std::string> version, const std::vector<std::string>& frameworks = {},
                        const std::vector<std::string>& dependencies = {}) {
  base::Manifest result;
  result.path = path;
  result.name = std::move(name);
  result.version = std::move(version);
  // Each framework label becomes a heuristic tag with rule "dep"; the expected texts show these
  // labels mapped to named stack entries such as NestJS or Django.
  for (const std::string& label : frameworks) result.framework_tags.push_back(base::heuristic_tag(label, "dep"));
  result.dependencies = dependencies;
  return result;
}

base::FileRecord file(const std::string& path, base::Language language,
                      const std::vector<base::EndpointSource>& endpoint_sources = {}) {
  base::FileRecord result;
  result.path = path;
  result.language = language;
  for (base::EndpointSource source : endpoint_sources) {
    // One GET endpoint per listed source, so each file can steer both the endpoint count and the
    // declaration styles.
    result.endpoints.push_back({base::HttpMethod::Get, "/x", std::nullopt, 1, source});
  }
  return result;
}

TEST(ConventionsTest, AnEmptyScanHasTheIntroOnly) {
  base::ScanResult scan;
  scan.root = ".";
  // No manifests, files, containers or schemas means not a single section heading.
  EXPECT_EQ(render_conventions(scan), head);
}

TEST(ConventionsTest, LayoutNeedsTwoManifestsAndShowsTheirDirectories) {
  base::ScanResult scan;
  scan.root = "/srv/repo/";
  // The five manifests are shown in the order given, each under its directory relative to the
  // root: files at the root, outside it, or with no directory all read (root), and apps//web keeps
  // its doubled slash.
  scan.manifests = {manifest("/srv/repo/package.json", "root", "1.0.0"),
                    manifest("/srv/repo/pyproject.toml", std::nullopt, "2.0.0"),
                    manifest("/srv/repo/apps//web/package.json", "web", std::nullopt),
                    manifest("/elsewhere/package.json", "outside", std::nullopt),
                    manifest("package.json", "bare", std::nullopt)};
  // A name with a version reads name@version and a name alone reads the name; a missing name reads
  // unnamed, and its version 2.0.0 is then left out.
  EXPECT_EQ(render_conventions(scan), head +
                                          "\n"
                                          "## Repository layout\n"
                                          "- Monorepo with 5 sub-projects\n"
                                          "- `(root)` -> root@1.0.0\n"
                                          "- `(root)` -> unnamed\n"
                                          "- `apps//web` -> web\n"
                                          "- `(root)` -> outside\n"
                                          "- `(root)` -> bare\n");

  // one manifest: no layout, but its frameworks and dependencies still count
  base::ScanResult single;
  single.root = ".";
  // Both express and nestjs are tagged, yet the expected Stack names only NestJS as backend
  // framework; zod and jest map to categories listed by category name, testing before validation,
  // not in dependency order.
  single.manifests = {
      manifest("./package.json", "api", "1.0.0", {"framework-express", "framework-nestjs"}, {"zod", "jest"})};
  EXPECT_EQ(render_conventions(single), head +
                                            "\n"
                                            "## Stack\n"
                                            "- **Backend framework**: NestJS\n"
                                            "\n"
                                            "## Library choices\n"
                                            "- **testing**: Jest\n"
                                            "- **validation**: Zod\n");
}

TEST(ConventionsTest, StackKeysSortAndContainersGetTheirSection) {
  base::ScanResult scan;
  scan.root = ".";
  scan.manifests = {manifest("./web/package.json", "web", std::nullopt, {"framework-nextjs"}),
                    manifest("./api/pyproject.toml", "api", std::nullopt, {"framework-django"})};
  // Three files in two languages, tsx twice: the Languages entry lists python, tsx and typescript
  // once each, sorted.
  scan.files = {file("./api/app.py", base::Language::Python), file("./web/a.tsx", base::Language::Tsx),
                file("./web/b.ts", base::Language::Typescript), file("./web/c.tsx", base::Language::Tsx)};
  // kind is left at its default, which the expected text counts as a Dockerfile.
  base::ContainerFile dockerfile;
  dockerfile.path = "./api/Dockerfile";
  dockerfile.stages = {{"python:3.12", std::nullopt}};
  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = "./compose.yml";
  scan.docker = {dockerfile, compose};
  // Layout rows keep manifest order (web before api), stack keys sort alphabetically, and the
  // Containerization section repeats the container list, whose kinds label also fills the stack's
  // Containerization entry.
  EXPECT_EQ(render_conventions(scan), head +
                                          "\n"
                                          "## Repository layout\n"
                                          "- Monorepo with 2 sub-projects\n"
                                          "- `web` -> web\n"
                                          "- `api` -> api\n"
                                          "\n"
                                          "## Stack\n"
                                          "- **Backend framework**: Django\n"
                                          "- **Containerization**: Docker + Docker Compose\n"
                                          "- **Frontend framework**: Next.js\n"
                                          "- **Languages**: python, tsx, typescript\n"
                                          "\n"
                                          "## Containerization\n"
                                          "- 1 Dockerfile(s)\n"
                                          "- Base images: python:3.12\n"
                                          "- Docker Compose: 0 service(s) ()\n");
}

TEST(ConventionsTest, ApiSurfaceCountsEndpointsStylesAndStrapiTypes) {
  using base::EndpointSource;
  base::ScanResult endpoints;
  endpoints.root = ".";
  // Two Next.js handlers in one file and one JS member-call in another give 3 endpoints and two
  // distinct styles, listed in label order.
  endpoints.files = {file("./a.ts", base::Language::Typescript,
                          {EndpointSource::NextjsRouteHandler, EndpointSource::NextjsRouteHandler}),
                     file("./b.js", base::Language::Javascript, {EndpointSource::JsMethodCall})};
  // With no manifests there are no framework or library entries, so Languages is the only stack
  // key.
  EXPECT_EQ(render_conventions(endpoints), head +
                                               "\n"
                                               "## Stack\n"
                                               "- **Languages**: javascript, typescript\n"
                                               "\n"
                                               "## API surface\n"
                                               "- 3 HTTP endpoint(s) detected\n"
                                               "- Endpoint declaration styles: JS member-calls (Express/Koa), "
                                               "Next.js App Router\n");

  base::ScanResult schemas;
  schemas.root = ".";
  // Two default-built schemas are enough for the Strapi line; with no endpoints the endpoint lines
  // are left out, and with no files or manifests there is no Stack section.
  schemas.strapi_schemas.resize(2);
  EXPECT_EQ(render_conventions(schemas), head +
                                             "\n"
                                             "## API surface\n"
                                             "- 2 Strapi content type(s); see `schemas.md` or `context.ndjson` "
                                             "for fields\n");
}

TEST(ConventionsTest, WholeDocumentsOfFixtureProjects) {
  for (const char* name : {"nextjs", "express", "laravel", "django", "strapi"}) {
    SCOPED_TRACE(name);
    // Each fixture is scanned for real and compared with its stored conventions.md.
    testing::expect_golden(render_conventions(testing::scan_fixture(name)), std::string(name) + "/conventions.md");
  }
}

}  // namespace
}  // namespace tolvar::format
