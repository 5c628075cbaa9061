#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "cli/mcp/file_context.h"
#include "cli/mcp/json_tools.h"
#include "format/fixture_scan.h"
#include "support/golden.h"
#include "support/platform.h"
#include "support/temp_project.h"

namespace tolvar::cli::mcp {
namespace {

namespace fs = std::filesystem;

// Runs the calls from inside the project, so that "." is its root.
class InProject {
 public:
  explicit InProject(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InProject() { fs::current_path(old_); }
  InProject(const InProject&) = delete;
  InProject& operator=(const InProject&) = delete;

 private:
  fs::path old_;
};

std::string text_or_error(const ToolResult& result) {
  if (result) return *result;
  return std::to_string(result.error().code) + " " + result.error().message;
}

TEST(JsonToolsTest, ListsSchemasWithPathsAsStored) {
  base::Result<std::string, RpcError> schemas = schemas_json(testing::scan_fixture("strapi"));
  ASSERT_TRUE(schemas);
  testing::expect_golden(*schemas + "\n", "mcp/strapi_schemas.json");
}

TEST(JsonToolsTest, EmptyListsAreOneLine) {
  testing::TempProject project({{"README.md", "# nothing to scan\n"}});
  const TolvarServer server = make_server(std::nullopt);
  EXPECT_EQ(text_or_error(tolvar_get_endpoints(server, {project.root().string()})), "[]");
  EXPECT_EQ(text_or_error(tolvar_get_schemas(server, {project.root().string()})), "[]");
}

#ifndef _WIN32
// Only POSIX file names can hold bytes that are not UTF-8.
TEST(JsonToolsTest, APathThatIsNotUnicode) {
  testing::TempProject project({
      {"src/api/b\xFF/content-types/b/schema.json", R"({"kind":"singleType","attributes":{}})"},
      {"src/r\xFF/app.py", "@app.get(\"/x\")\ndef x():\n    pass\n"},
  });
  const TolvarServer server = make_server(std::nullopt);
  const std::string root = project.root().string();
  // the endpoint is still listed, its file name repaired
  const std::string endpoints = text_or_error(tolvar_get_endpoints(server, {root}));
  EXPECT_NE(endpoints.find("\"file\": \"" + root + "/src/r\xEF\xBF\xBD/app.py\""), std::string::npos) << endpoints;
  // a schema's path is written as stored or not at all
  EXPECT_EQ(text_or_error(tolvar_get_schemas(server, {root})), "-32603 path contains invalid UTF-8 characters");
}
#endif

class FileContextTest : public ::testing::Test {
 protected:
  testing::TempProject project{{
      {"src/app.ts", "export function main() {}\n"},
      {"src/util.ts", "export const two = 2;\n"},
      {"api/routes.py",
       "@app.get(\"/a\")\ndef a():\n    pass\n\n@app.post(\"/b\")\ndef b():\n    pass\n\n"
       "@app.delete(\"/c\")\ndef c():\n    pass\n"},
      {"README.md", "# readme\n"},
  }};
  TolvarServer server = make_server(std::nullopt);

  std::string context(const std::string& root, const std::string& file) {
    return text_or_error(tolvar_get_file_context(server, {root, file}));
  }
};

TEST_F(FileContextTest, FindsTheSameFileHoweverItIsNamed) {
  const InProject inside(project.root());
  const std::string expected = context(".", "src/app.ts");
  EXPECT_TRUE(expected.starts_with("# Tolvar context index\n\nRoot: `.` (1 files scanned).\n")) << expected;
  EXPECT_EQ(expected.find("schemas.md`** -"), std::string::npos) << expected;
  EXPECT_EQ(context(".", project.path("src/app.ts").string()), expected);
  EXPECT_EQ(context(".", "api/../src/./app.ts"), expected);
  // the answer does not name the file: another file without endpoints reads the same
  EXPECT_EQ(context(".", "src/util.ts"), expected);
#ifdef _WIN32
  // the system takes names in any letter case and drops trailing spaces,
  // and clients write drive letters in either case
  EXPECT_EQ(context(".", "SRC/App.TS"), expected);
  EXPECT_EQ(context(".", "src/app.ts "), expected);
  EXPECT_EQ(context(".", testing::other_letter_case(project.path("src/app.ts").string())), expected);
#endif

  // the other names above still hold where no link can be made
  if (!testing::can_make_links()) return;
  std::error_code error;
  fs::create_directory_symlink(project.path("src"), project.path("linked"), error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(context(".", "linked/app.ts"), expected);
}

TEST_F(FileContextTest, CountsTheEndpointsOfTheFileAlone) {
  const std::string text = context(project.root().string(), "api/routes.py");
  EXPECT_NE(text.find("- **`schemas.md`** - 3 HTTP endpoint(s)."), std::string::npos) << text;
  EXPECT_NE(text.find("Root: `" + project.root().string() + "` (1 files scanned)."), std::string::npos) << text;
}

TEST_F(FileContextTest, RefusesFilesTheScanDidNotRecord) {
  const std::string root = project.root().string();
  std::vector<std::string> files = {"README.md", "src/missing.ts", "src", ""};
#ifndef _WIN32
  // names that differ in letter case or by a trailing space are other files
  // here; Windows takes both for src/app.ts (above)
  files.insert(files.end(), {"SRC/app.ts", "src/app.ts "});
#endif
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(context(root, file), "-32602 file `" + file + "` not found in scan");
  }
}

TEST(FileContextPathTest, ComparesComponentsExactly) {
  EXPECT_TRUE(same_components("/a/b/c.ts", "/a/b/c.ts"));
  EXPECT_TRUE(same_components("/a//b/c.ts", "/a/b/c.ts"));
  EXPECT_FALSE(same_components("/a/b/c.ts", "/a/B/c.ts"));
  EXPECT_FALSE(same_components("/a/b", "/a/b/c.ts"));
  EXPECT_EQ(canonical_or_raw("no/such/../path"), fs::path("no/such/../path"));
}

}  // namespace
}  // namespace tolvar::cli::mcp
