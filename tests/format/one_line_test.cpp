/*
 * Checks that values are written into Markdown documents without breaking lines. The first test
 * pins down append_one_line, which turns each \r and each \n into one space. It also pins down
 * append_line, which does the same and then ends the line. The second test builds a scan whose
 * names and texts carry line breaks followed by a heading marker and renders every Markdown
 * document from it. It asserts that no line starts with the injected text and no carriage return
 * survives, then checks that a few values still appear on their intended lines.
 */
#include "format/one_line.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/areas.h"
#include "format/context_index.h"
#include "format/conventions.h"
#include "format/infra.h"
#include "format/navigation.h"
#include "format/schemas.h"

namespace tolvar::format {
namespace {

TEST(OneLineTest, LineBreaksBecomeSpaces) {
  std::string out = "a ";
  // \r\n gives two spaces, not one, since each character is replaced on its own.
  append_one_line(out, "b\nc\r\nd\re");
  EXPECT_EQ(out, "a b c  d e");
  append_line(out, "\n");
  EXPECT_EQ(out, "a b c  d e \n");
}

// A project's names and texts with a line break in them, everywhere a
// Markdown document writes one: each break alone would start a heading.
base::ScanResult scan_with_line_breaks() {
  // v adds the marker after a newline and cr after a bare carriage return, so both kinds of break
  // are tried.
  const auto v = [](const std::string& text) { return text + "\n# INJECTED"; };
  const auto cr = [](const std::string& text) { return text + "\r# INJECTED"; };
  // The break sits in a directory name, so it also reaches the area name, the slug and every path
  // under web.
  const std::string web = "/srv/repo/" + v("web");
  base::ScanResult scan;
  scan.root = "/srv/repo";

  base::Manifest web_manifest;
  web_manifest.path = web + "/package.json";
  web_manifest.name = v("web");
  web_manifest.version = "1.0\r\n# INJECTED";
  web_manifest.dependencies = {v("left-pad"), "react"};
  web_manifest.scripts = {cr("build")};
  web_manifest.framework_tags = {base::heuristic_tag(v("framework-odd"), "rule")};
  base::Manifest api_manifest;
  api_manifest.path = "/srv/repo/api/package.json";
  api_manifest.name = "api";
  // Two manifests in different directories; the test expects detect_areas to make one area from
  // each.
  scan.manifests = {api_manifest, web_manifest};

  base::FileRecord file;
  file.path = web + "/" + v("page") + ".ts";
  file.semantic_tags = {base::heuristic_tag(v("tag"), "rule")};
  file.endpoints = {{base::HttpMethod::Get, v("/users"), v("list_users"), 3, base::EndpointSource::JsMethodCall}};
  scan.files = {file};

  base::StrapiSchema schema;
  schema.path = web + "/schema.json";
  schema.kind = v("collectionType");
  schema.singular_name = v("user");
  schema.plural_name = cr("users");
  schema.display_name = v("User");
  schema.description = "Who signs in.\nSecond line.\n# INJECTED";
  schema.attributes = {{v("email"), v("string"), true, std::nullopt}, {"team", "relation", false, v("api::team")}};
  scan.strapi_schemas = {schema};

  base::ContainerFile dockerfile;
  dockerfile.path = web + "/Dockerfile";
  dockerfile.stages = {{v("node:20"), std::nullopt}};
  dockerfile.exposed_ports = {v("3000")};
  dockerfile.entrypoint = v("node");
  dockerfile.cmd = cr("server.js");
  dockerfile.user = v("app");
  dockerfile.env_keys = {v("PORT")};
  dockerfile.build_args = {v("VERSION")};
  dockerfile.volumes = {v("/data")};
  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = "/srv/repo/compose.yaml";
  base::ComposeService service;
  service.name = v("db");
  service.command = "postgres\n  -c fsync=off\n# INJECTED";
  service.environment = {v("PGDATA")};
  service.env_file = {v(".env")};
  service.volumes = {v("pg:/var/lib")};
  service.networks = {v("back")};
  compose.services = {service};
  scan.docker = {dockerfile, compose};
  return scan;
}

TEST(OneLineTest, NoValueWritesALineOfItsOwnIntoAMarkdownDocument) {
  const base::ScanResult scan = scan_with_line_breaks();
  const std::vector<Area> areas = detect_areas(scan);
  ASSERT_EQ(areas.size(), 2u);
  struct Document {
    std::string name;
    std::string text;
  };
  // The checks below use these indices: 0 is conventions, 1 schemas, 3 navigation and 4 infra.
  // Optional documents fall back to empty text, which passes the line checks trivially, so the
  // spot checks below are what require them to be written.
  std::vector<Document> documents = {
      {"conventions", render_conventions(scan)},
      {"schemas", render_schemas(scan).value_or("")},
      {"context index", render_context_index(scan)},
      {"navigation", render_navigation(scan, areas, {.infra_written = true, .schemas_written = true})},
      {"infra", render_infra(scan).value_or("")},
  };
  for (const Area& area : areas) documents.push_back({"area " + area.slug, render_area(scan, area)});
  for (const Document& document : documents) {
    SCOPED_TRACE(document.name);
    EXPECT_EQ(document.text.find('\r'), std::string::npos);
    std::istringstream lines(document.text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_FALSE(line.starts_with("# INJECTED") || line.starts_with("Second line")) << line;
    }
  }
  // the values are still written, on the line they belong to
  EXPECT_NE(documents[0].text.find("- `web # INJECTED` -> web # INJECTED@1.0  # INJECTED\n"), std::string::npos)
      << documents[0].text;
  EXPECT_NE(documents[1].text.find("- description: Who signs in. Second line. # INJECTED\n"), std::string::npos)
      << documents[1].text;
  // The slug turns the break, the # and the space into three dashes and lowercases INJECTED.
  EXPECT_NE(documents[3].text.find("- **web # INJECTED** (`web # INJECTED`) -> `area-web---injected.md`"),
            std::string::npos)
      << documents[3].text;
  // The newline before "  -c" becomes a space beside the two already there, hence three.
  EXPECT_NE(documents[4].text.find("  - db # INJECTED: command `postgres   -c fsync=off # INJECTED`;"),
            std::string::npos)
      << documents[4].text;
}

}  // namespace
}  // namespace tolvar::format
