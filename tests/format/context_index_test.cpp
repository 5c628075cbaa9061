/*
 * Checks render_context_index, the markdown index that points a reader to the conventions and
 * schemas documents. index_text rebuilds the whole expected document from a root line and an
 * optional schemas bullet, so each test states only those two parts. file_with_endpoints and
 * schema_at make records that carry just the counts that matter. The tests show that the index
 * reports the root as stored and the number of files. They also show that it adds the schemas
 * bullet only when there are endpoints or content schemas, and that it leaves out every other
 * detail of the scanned files.
 */
#include "format/context_index.h"

#include <string>

#include <gtest/gtest.h>

#include "base/model.h"
#include "base/os.h"
#include "support/platform.h"

namespace tolvar::format {
namespace {

// The conventions bullet appears in every index, whatever the scan holds.
const std::string conventions_bullet =
    "- **`conventions.md`** - stack, library choices, repository layout. Use this for any \"how is X "
    "organised\" or \"what does this project use for Y\" question.\n";

// The whole index of the given root line, with `schemas_bullet` (possibly
// empty) after the conventions bullet.
std::string index_text(const std::string& root_line, const std::string& schemas_bullet) {
  // Everything outside the root line and the schemas bullet is fixed text, including the tool-only
  // section, so a wording change in the renderer must be mirrored here.
  return "# Tolvar context index\n"
         "\n" +
         root_line +
         "\n"
         "\n"
         "## When asking an AI a question about this project\n"
         "\n"
         "Attach one or both of these files to your chat:\n"
         "\n" +
         conventions_bullet + schemas_bullet +
         "\n"
         "## Tool-only artifacts\n"
         "\n"
         "Generated only with `tolvar scan --full`. Designed for MCP servers and scripts that parse Tolvar "
         "data programmatically, not for chat attachment:\n"
         "\n"
         "- `context.txt` - compact columnar facts (AI-primary): one `@type` header per record kind, then "
         "TAB-delimited rows. Densest format; lowest token cost.\n"
         "- `context.ndjson` - the same facts as JSON, one per line (project, file, symbol, reference, "
         "endpoint, schema, container).\n";
}

base::FileRecord file_with_endpoints(const std::string& path, int count) {
  base::FileRecord file;
  file.path = path;
  for (int i = 0; i < count; ++i) {
    // Endpoint paths differ by index (/r0, /r1, ...), but only their number reaches the index.
    file.endpoints.push_back({base::HttpMethod::Get, "/r" + std::to_string(i), std::nullopt, 1,
                              base::EndpointSource::JsMethodCall});
  }
  return file;
}

base::StrapiSchema schema_at(const std::string& path) {
  base::StrapiSchema schema;
  schema.path = path;
  schema.kind = "collectionType";
  return schema;
}

TEST(ContextIndexTest, EmptyScanHasOnlyTheConventionsBullet) {
  base::ScanResult scan;
  scan.root = ".";
  EXPECT_EQ(render_context_index(scan), index_text("Root: `.` (0 files scanned).", ""));
}

TEST(ContextIndexTest, SchemasBulletFollowsEndpointAndSchemaCounts) {
  base::ScanResult endpoints_only;
  endpoints_only.root = "/srv/app";
  // b.py has no endpoints yet still counts as a scanned file, giving 3 files and 2 + 0 + 1 = 3
  // endpoints.
  endpoints_only.files = {file_with_endpoints("/srv/app/a.ts", 2), file_with_endpoints("/srv/app/b.py", 0),
                          file_with_endpoints("/srv/app/c.php", 1)};

  base::ScanResult schemas_only;
  schemas_only.root = "/srv/app";
  schemas_only.strapi_schemas = {schema_at("/srv/app/x/schema.json")};

  // A copy of endpoints_only with two schemas added, so only the schema clause differs from the
  // first case.
  base::ScanResult both = endpoints_only;
  both.strapi_schemas = {schema_at("/srv/app/x/schema.json"), schema_at("/srv/app/y/schema.json")};

  // A manifest alone is not enough for the schemas bullet.
  base::ScanResult manifests_only;
  manifests_only.root = "/srv/app";
  manifests_only.manifests.emplace_back();
  manifests_only.manifests[0].path = "/srv/app/package.json";

  struct Case {
    const char* name;
    // A reference to one of the scans above, which live in the same scope and outlive the array.
    const base::ScanResult& scan;
    std::string root_line;
    std::string schemas_bullet;
  };
  const std::string tail = ". Attach this for backend, data model, or API questions.\n";
  // Once the bullet exists the endpoint count is always written, even as 0; the schema clause
  // appears only when there is at least one schema.
  const Case cases[] = {
      {"endpoints only", endpoints_only, "Root: `/srv/app` (3 files scanned).",
       "- **`schemas.md`** - 3 HTTP endpoint(s)" + tail},
      {"schemas only", schemas_only, "Root: `/srv/app` (0 files scanned).",
       "- **`schemas.md`** - 0 HTTP endpoint(s) and 1 content schema(s)" + tail},
      {"both", both, "Root: `/srv/app` (3 files scanned).",
       "- **`schemas.md`** - 3 HTTP endpoint(s) and 2 content schema(s)" + tail},
      {"manifests alone give no bullet", manifests_only, "Root: `/srv/app` (0 files scanned).", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(render_context_index(c.scan), index_text(c.root_line, c.schemas_bullet));
  }
}

TEST(ContextIndexTest, OneFileScanShowsCountsButNothingOfTheFile) {
  base::FileRecord file = file_with_endpoints("proj/src/routes.py", 1);
  file.language = base::Language::Python;
  file.imports = {"flask"};
  // The language, import, tag and symbol name must not leak into the index, which comparing the
  // whole text checks.
  file.semantic_tags = {base::heuristic_tag("route-module", "rule")};
  base::Symbol symbol;
  symbol.name = "secret_handler";
  symbol.file = file.path;
  file.symbols = {symbol};

  base::ScanResult scan;
  scan.root = "proj";
  scan.files = {file};
  EXPECT_EQ(render_context_index(scan),
            index_text("Root: `proj` (1 files scanned).",
                       "- **`schemas.md`** - 1 HTTP endpoint(s). Attach this for backend, data model, or API "
                       "questions.\n"));

  // Without its one endpoint the file still counts as scanned, but the schemas bullet disappears.
  scan.files[0].endpoints.clear();
  EXPECT_EQ(render_context_index(scan), index_text("Root: `proj` (1 files scanned).", ""));
}

TEST(ContextIndexTest, RootIsShownAsStoredWithInvalidBytesReplaced) {
  base::ScanResult scan;
  scan.root = testing::path_with_non_unicode("../caf", "/");
  scan.root += base::path_from_bytes("\xc3\xbc");
  // The non-Unicode part added by path_with_non_unicode shows as a single U+FFFD, while the valid
  // two-byte UTF-8 letter appended after it is kept unchanged.
  EXPECT_EQ(render_context_index(scan), index_text("Root: `../caf\xef\xbf\xbd/\xc3\xbc` (0 files scanned).", ""));
}

}  // namespace
}  // namespace tolvar::format
