/*
 * Checks the JSON snapshot of a scan and the endpoints listing. render_json_pieces and
 * render_json_pieces_at return the snapshot as a list of string pieces, split into runs that a
 * runner may execute in any order. The tests join the pieces and demand the same text as a
 * single-worker render. full_scan supplies records of every kind in a full and a bare form. The
 * tests cover exact layout, tag sources, string escaping, refusal of non-UTF-8 paths in any
 * record, and text that stays the same however the runs are cut or scheduled on threads.
 */
#include "format/json_snapshot.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "base/os.h"
#include "format/fixture_scan.h"
#include "support/golden.h"
#include "support/platform.h"

namespace tolvar::format {
namespace {

namespace fs = std::filesystem;
using base::Tag;

// The snapshot fails with exactly this one message wherever the bad path sits.
const std::string invalid_path_message = "path contains invalid UTF-8 characters";

// Runs the jobs last first, on the calling thread.
void run_in_reverse(std::size_t count, const std::function<void(std::size_t)>& job) {
  // Starting at count and calling job(i - 1) covers count - 1 down to 0 without wrapping the
  // unsigned index; a count of 0 runs nothing.
  for (std::size_t i = count; i > 0; --i) job(i - 1);
}

// Every record kind with every field set, next to a twin whose optional
// fields are absent, so both the values and the nulls show in one document.
base::ScanResult full_scan() {
  const fs::path root = "/work/shop";
  const fs::path api = root / "src" / "api.ts";
  const fs::path page = root / "src" / "pages" / "Cart.tsx";

  base::Symbol handler;
  handler.name = "listOrders";
  handler.kind = base::SymbolKind::Function;
  handler.file = api;
  handler.line = 12;
  handler.column = 1;
  // The doc comment holds line feeds and a non-ASCII letter, so the golden file shows both an
  // escape and UTF-8 passed through.
  handler.doc_comment = "/**\n * Lists the orders of a café.\n */";
  handler.inline_comments = {{13, "// page size", false}, {14, "/** cursor */", true}};
  // The two references differ in their optional second field, absent in one and "Cart" in the
  // other, so both the null and the value forms are written.
  handler.references = {{page, std::nullopt, 7}, {page, "Cart", 31}};
  handler.semantic_tags = {Tag{"api-handler", base::DictionarySource{"routes/web-common", "list*"},
                               base::Confidence::Medium}};

  base::Symbol alias;
  alias.name = "OrderId";
  alias.kind = base::SymbolKind::TypeAlias;
  alias.file = api;
  alias.line = 3;
  alias.column = 8;
  alias.confidence = base::Confidence::Low;

  base::FileRecord api_file;
  api_file.path = api;
  api_file.language = base::Language::Typescript;
  api_file.symbols = {handler, alias};
  api_file.imports = {"express", "./db"};
  api_file.semantic_tags = {Tag{"user-tag", base::UserSource{}, base::Confidence::High}};
  api_file.endpoints = {
      {base::HttpMethod::Get, "/orders/:id", "listOrders", 20, base::EndpointSource::JsMethodCall},
      {base::HttpMethod::Any, "/health", std::nullopt, 25, base::EndpointSource::JsMethodCall},
  };
  api_file.line_count = 40;

  base::FileRecord page_file;
  page_file.path = page;
  page_file.language = base::Language::Tsx;
  page_file.semantic_tags = {base::heuristic_tag("jsx:button", "jsx-element")};
  // A zero line count, beside api_file's 40, puts the edge value in the golden file.
  page_file.line_count = 0;

  base::Manifest package;
  package.kind = base::ManifestKind::NodePackage;
  package.path = root / "package.json";
  package.name = "shop";
  package.version = "1.2.0";
  package.dependencies = {"express", "react"};
  package.scripts = {"build", "test"};
  package.framework_tags = {base::heuristic_tag("framework-express", "package-dependency")};

  // This manifest and the untitled schema below set only kind and path, so their optional fields
  // render as absent.
  base::Manifest bare;
  bare.kind = base::ManifestKind::PythonProject;
  bare.path = root / "tools" / "pyproject.toml";

  base::StrapiSchema article;
  article.path = root / "cms" / "schema.json";
  article.kind = "collectionType";
  article.singular_name = "article";
  article.plural_name = "articles";
  // A line feed inside a display name checks escaping inside schema records.
  article.display_name = "Article\nDraft";
  article.description = "Blog posts";
  article.attributes = {{"title", "string", true, std::nullopt}, {"author", "relation", false, "api::author.author"}};

  base::StrapiSchema untitled;
  untitled.path = root / "cms2" / "schema.json";
  untitled.kind = "singleType";

  base::ContainerFile dockerfile;
  dockerfile.kind = base::ContainerKind::Dockerfile;
  dockerfile.path = root / "Dockerfile";
  // Two stages, one with a second field set and one without.
  dockerfile.stages = {{"node:20-alpine", "build"}, {"nginx:1.25", std::nullopt}};
  dockerfile.exposed_ports = {"80"};
  dockerfile.tags = {base::heuristic_tag("multi-stage-build", "dockerfile-stages")};
  dockerfile.entrypoint = "[\"nginx\"]";
  dockerfile.cmd = "-g daemon off;";
  dockerfile.workdir = "/app";
  dockerfile.user = "www";
  dockerfile.env_keys = {"NODE_ENV"};
  dockerfile.build_args = {"VERSION"};
  dockerfile.volumes = {"/data"};

  base::ComposeService web;
  web.name = "web";
  web.image = "shop:latest";
  web.build = ".";
  web.ports = {"8080:80"};
  web.depends_on = {"db"};
  web.command = "npm start";
  web.environment = {"DATABASE_URL"};
  web.env_file = {".env"};
  web.volumes = {"./src:/app/src"};
  web.networks = {"front"};

  base::ComposeService db;
  // db has only a name, so the compose record holds a bare service next to a full one.
  db.name = "db";

  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = root / "docker-compose.yml";
  compose.services = {web, db};
  compose.tags = {base::heuristic_tag("service-postgres", "compose-image")};

  base::ScanResult scan;
  scan.root = root;
  scan.files = {api_file, page_file};
  scan.project_tags = {Tag{"monorepo", base::UserSource{}, base::Confidence::High}};
  scan.manifests = {package, bare};
  scan.strapi_schemas = {article, untitled};
  scan.docker = {dockerfile, compose};
  return scan;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

// The whole snapshot, rendered on the calling thread.
base::Result<std::string> render_whole(const base::ScanResult& scan) {
  // An empty runner goes with one worker; with one worker the runner is never called, as the
  // threads test checks.
  base::Result<std::vector<std::string>> pieces = render_json_pieces(scan, {}, 1);
  if (!pieces) return base::fail(pieces.error());
  return joined(*pieces);
}

TEST(JsonSnapshotTest, EmptyScanIsEightLinesWithoutFinalLineFeed) {
  base::ScanResult scan;
  scan.root = ".";
  const base::Result<std::string> text = render_whole(scan);
  ASSERT_TRUE(text);
  // Empty arrays are written inline as [], and the closing brace has no line feed after it.
  EXPECT_EQ(*text,
            "{\n"
            "  \"root\": \".\",\n"
            "  \"files\": [],\n"
            "  \"project_tags\": [],\n"
            "  \"manifests\": [],\n"
            "  \"strapi_schemas\": [],\n"
            "  \"docker\": []\n"
            "}");
}

TEST(JsonSnapshotTest, WritesEveryRecordAndFieldInOrder) {
  const base::Result<std::string> text = render_whole(full_scan());
  ASSERT_TRUE(text);
  testing::expect_golden(*text, "json_snapshot/full.json");
}

TEST(JsonSnapshotTest, WritesTheThreeTagSourceForms) {
  base::ScanResult scan;
  scan.root = "r";
  scan.project_tags = {
      Tag{"a", base::DictionarySource{"frameworks/react", "react"}, base::Confidence::High},
      Tag{"b", base::HeuristicSource{"jsx-element"}, base::Confidence::Medium},
      Tag{"c", base::UserSource{}, base::Confidence::Low},
  };
  const base::Result<std::string> text = render_whole(scan);
  ASSERT_TRUE(text);
  // Dictionary and Heuristic sources become one-key objects holding their fields; User has no
  // fields and is written as the bare string "User", and confidence is lowercase.
  EXPECT_EQ(*text,
            "{\n"
            "  \"root\": \"r\",\n"
            "  \"files\": [],\n"
            "  \"project_tags\": [\n"
            "    {\n"
            "      \"label\": \"a\",\n"
            "      \"source\": {\n"
            "        \"Dictionary\": {\n"
            "          \"dict\": \"frameworks/react\",\n"
            "          \"entry\": \"react\"\n"
            "        }\n"
            "      },\n"
            "      \"confidence\": \"high\"\n"
            "    },\n"
            "    {\n"
            "      \"label\": \"b\",\n"
            "      \"source\": {\n"
            "        \"Heuristic\": {\n"
            "          \"rule\": \"jsx-element\"\n"
            "        }\n"
            "      },\n"
            "      \"confidence\": \"medium\"\n"
            "    },\n"
            "    {\n"
            "      \"label\": \"c\",\n"
            "      \"source\": \"User\",\n"
            "      \"confidence\": \"low\"\n"
            "    }\n"
            "  ],\n"
            "  \"manifests\": [],\n"
            "  \"strapi_schemas\": [],\n"
            "  \"docker\": []\n"
            "}");
}

TEST(JsonSnapshotTest, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    const char* name;
    std::string raw;
    std::string written;
  };
  const Case cases[] = {
      {"tab", "a\tb", "a\\tb"},
      {"line feed", "a\nb", "a\\nb"},
      {"carriage return", "a\rb", "a\\rb"},
      {"backspace and form feed", "\b\f", "\\b\\f"},
      {"quotation mark", "say \"hi\"", "say \\\"hi\\\""},
      {"backslash", "C:\\dir", "C:\\\\dir"},
      {"U+0000", std::string("a\0b", 3), "a\\u0000b"},
      {"U+0001", "\x01", "\\u0001"},
      {"U+001B", "\x1b", "\\u001b"},
      {"U+001F", "\x1f", "\\u001f"},
      {"slash", "a/b", "a/b"},
      {"DEL", "\x7f", "\x7f"},
      {"accented letter", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"emoji", "\xf0\x9f\x8d\x95", "\xf0\x9f\x8d\x95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScanResult scan;
    scan.root = "r";
    scan.project_tags = {Tag{c.raw, base::UserSource{}, base::Confidence::High}};
    const base::Result<std::string> text = render_whole(scan);
    ASSERT_TRUE(text);
    // The one project tag's label sits on a line indented six spaces, so finding that exact line
    // proves the escaped form.
    EXPECT_NE(text->find("\n      \"label\": \"" + c.written + "\",\n"), std::string::npos) << *text;
  }
}

TEST(JsonSnapshotTest, EscapesPathsLikeOtherStrings) {
  base::ScanResult scan;
  scan.root = base::path_from_bytes("we\"ird\tdir/\xc3\xbc");
  const base::Result<std::string> text = render_whole(scan);
  ASSERT_TRUE(text);
  // The quote and tab in the root are escaped, and the valid UTF-8 letter is kept.
  EXPECT_NE(text->find("\"root\": \"we\\\"ird\\tdir/\xc3\xbc\",\n"), std::string::npos) << *text;
}

TEST(JsonSnapshotTest, FailsOnAnyStoredPathThatIsNotUtf8) {
  const fs::path bad = testing::path_with_non_unicode("/work/shop/caf", ".ts");
  struct Case {
    const char* where;
    void (*spoil)(base::ScanResult&, const fs::path&);
  };
  // Each case spoils one path by index, relying on full_scan having two files, two symbols in the
  // first file, two references on its first symbol, two manifests, and two container files.
  const Case cases[] = {
      {"root", [](base::ScanResult& s, const fs::path& p) { s.root = p; }},
      {"file path", [](base::ScanResult& s, const fs::path& p) { s.files[1].path = p; }},
      {"symbol file", [](base::ScanResult& s, const fs::path& p) { s.files[0].symbols[1].file = p; }},
      {"reference from_file",
       [](base::ScanResult& s, const fs::path& p) { s.files[0].symbols[0].references[1].from_file = p; }},
      {"manifest path", [](base::ScanResult& s, const fs::path& p) { s.manifests[1].path = p; }},
      {"schema path", [](base::ScanResult& s, const fs::path& p) { s.strapi_schemas[0].path = p; }},
      {"container path", [](base::ScanResult& s, const fs::path& p) { s.docker[1].path = p; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    base::ScanResult scan = full_scan();
    c.spoil(scan, bad);
    const base::Result<std::string> text = render_whole(scan);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().messages, std::vector<std::string>{invalid_path_message});
    // the same in runs, whichever run holds the path
    const base::Result<std::vector<std::string>> pieces =
        render_json_pieces_at(scan, {{0, 1}, {1, 0}}, run_in_reverse, 1);
    ASSERT_FALSE(pieces);
    EXPECT_EQ(pieces.error().messages, std::vector<std::string>{invalid_path_message});
  }
}

// A small real scan cut into runs at every place a run may begin (a file's
// record, a symbol inside one), one place or two at a time or all at once,
// and into pieces after every symbol and record or not at all: joined, the
// pieces are the one-piece text. The runs are rendered last first, as jobs
// on other threads may be.
TEST(JsonSnapshotTest, PiecesJoinToTheWholeTextWhereverTheRunsAreCut) {
  const base::ScanResult scan = testing::scan_fixture("machine");
  std::vector<SnapshotCut> places;
  // File 0 at symbol 0 is where the snapshot begins and is never a cut; every later file start and
  // every symbol after a file's first one is.
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    if (f > 0) places.push_back({f, 0});
    for (std::size_t s = 1; s < scan.files[f].symbols.size(); ++s) places.push_back({f, s});
  }
  // More places than files means at least one cut falls inside a file.
  ASSERT_GT(places.size(), scan.files.size());  // inside files too
  // The sets are none, all places at once, each place alone and each pair; n places give 2 + n +
  // n(n - 1) / 2 sets, so 4 places give 12.
  std::vector<std::vector<SnapshotCut>> cut_sets = {{}, places};
  for (std::size_t i = 0; i < places.size(); ++i) {
    cut_sets.push_back({places[i]});
    for (std::size_t j = i + 1; j < places.size(); ++j) cut_sets.push_back({places[i], places[j]});
  }
  const base::Result<std::string> whole = render_whole(scan);
  ASSERT_TRUE(whole);
  for (const std::vector<SnapshotCut>& cuts : cut_sets) {
    // Each cut set is rendered with 1-byte pieces and with the default piece size.
    for (const std::size_t piece_bytes : {std::size_t{1}, snapshot_piece_bytes}) {
      std::string trace = "piece bytes " + std::to_string(piece_bytes) + ", cuts";
      for (const SnapshotCut& cut : cuts) trace += " " + std::to_string(cut.file) + "/" + std::to_string(cut.symbol);
      SCOPED_TRACE(trace);
      const base::Result<std::vector<std::string>> pieces =
          render_json_pieces_at(scan, cuts, run_in_reverse, piece_bytes);
      ASSERT_TRUE(pieces);
      EXPECT_EQ(joined(*pieces), *whole);
    }
  }
}

// Many files of unequal size, one of them outweighing the rest, on threads of
// their own, as the command renders them; with one worker the runner is never
// asked and the text is the same.
TEST(JsonSnapshotTest, PiecesRenderedOnThreadsJoinToTheWholeText) {
  base::ScanResult scan = full_scan();
  const base::FileRecord model = scan.files[0];
  scan.files.clear();
  for (std::size_t i = 0; i < 600; ++i) {
    base::FileRecord file = model;
    file.path = "/work/shop/src/f" + std::to_string(i) + ".ts";
    // File 300 gets 3000 symbols, every seventh file 40 and the rest i % 11: i = 7 gives 40, i =
    // 12 gives 1, i = 22 gives 0. resize keeps the model's first symbols and fills new slots with
    // copies of its first, or trims the list for counts 0 and 1.
    file.symbols.resize(i == 300 ? 3000 : i % 7 == 0 ? 40 : i % 11, model.symbols[0]);
    scan.files.push_back(file);
  }
  const base::Result<std::string> whole = render_whole(scan);
  ASSERT_TRUE(whole);

  std::size_t jobs = 0;
  // Counts the jobs it is handed and runs each on its own thread, joining them all, so every job
  // has finished when it returns.
  const base::RunEach on_threads = [&jobs](std::size_t count, const std::function<void(std::size_t)>& job) {
    jobs += count;
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < count; ++i) threads.emplace_back(job, i);
    for (std::thread& thread : threads) thread.join();
  };
  const base::Result<std::vector<std::string>> spread = render_json_pieces(scan, on_threads, 4);
  ASSERT_TRUE(spread);
  EXPECT_EQ(joined(*spread), *whole);
  // More jobs than the 4 workers shows the scan was split into several runs, and more pieces than
  // jobs shows runs producing more than one piece.
  EXPECT_GT(jobs, 4u);
  EXPECT_GT(spread->size(), jobs);

  jobs = 0;
  const base::Result<std::vector<std::string>> alone = render_json_pieces(scan, on_threads, 1);
  ASSERT_TRUE(alone);
  EXPECT_EQ(joined(*alone), *whole);
  // With one worker the runner is never called, yet the text is the same.
  EXPECT_EQ(jobs, 0u);
}

TEST(JsonSnapshotTest, ListsEndpointsFileByFileWithPathsAsStored) {
  // The listing ends without a line feed, so one is added before the golden comparison.
  testing::expect_golden(render_endpoints_json(testing::scan_fixture("express")) + "\n",
                         "mcp/express_endpoints.json");
  // An empty scan lists as an empty array.
  EXPECT_EQ(render_endpoints_json(base::ScanResult{}), "[]");

  // a path that is not Unicode is shown, not refused as the snapshot does
  base::ScanResult scan;
  base::FileRecord file;
  file.path = testing::path_with_non_unicode("/srv/caf", ".py");
  file.endpoints.push_back({base::HttpMethod::Get, "/menu", std::nullopt, 3, base::EndpointSource::PythonDecorator});
  scan.files.push_back(file);
  const std::string text = render_endpoints_json(scan);
  // Unlike the snapshot, which fails on this path, the listing shows the non-Unicode part as
  // U+FFFD and writes an absent handler as null.
  EXPECT_NE(text.find("\"handler\": null,\n    \"file\": \"/srv/caf\xEF\xBF\xBD.py\","), std::string::npos) << text;
}

}  // namespace
}  // namespace tolvar::format
