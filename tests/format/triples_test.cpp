/*
 * Tests render_triples, which writes a scan as one fact per line in the form "subject predicate
 * value", each line ending in a line feed. The tests fix the project facts, the shortening of doc
 * comments to one line of at most 120 bytes, and the turning of line breaks into spaces. They also
 * fix the order of framework facts, the shared subject of unnamed schemas, kind names, and a
 * golden fixture. scan_with_doc and doc_fact build a one-symbol scan and pull out its doc value.
 */
#include "format/triples.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/machine_scan.h"
#include "support/golden.h"

namespace tolvar::format {
namespace {

base::ScanResult scan_with_doc(std::optional<std::string> doc) {
  base::Symbol symbol;
  symbol.name = "f";
  symbol.line = 2;
  symbol.doc_comment = std::move(doc);
  base::FileRecord file;
  file.path = "./a.ts";
  file.symbols = {symbol};
  base::ScanResult scan;
  scan.root = ".";
  scan.files = {file};
  return scan;
}

// The doc fact of the one symbol of scan_with_doc, or none.
std::optional<std::string> doc_fact(std::optional<std::string> doc) {
  // The value runs from after the first matching prefix to the next line feed; every fact ends in
  // one, so the cut always finds it.
  const std::string text = render_triples(scan_with_doc(std::move(doc)));
  const std::string prefix = "sym:a.ts#f doc ";
  const std::size_t at = text.find(prefix);
  // No prefix means the renderer wrote no doc fact for the symbol.
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + prefix.size();
  return text.substr(begin, text.find('\n', begin) - begin);
}

TEST(TriplesTest, AnEmptyScanHasTheProjectFactsOnly) {
  base::ScanResult scan;
  scan.root = ".";
  // With nothing scanned, only the project's type and its root as stored are written.
  EXPECT_EQ(render_triples(scan), "proj type project\nproj root .\n");
}

// Absent or all-whitespace docs, a no-break space included, give no fact. Each CR and LF becomes a
// space, so a break after a space leaves two, and breaks at the ends are trimmed away. Text over
// 120 bytes is cut and "..." appended. For split, 119 + 3 + 8 = 130 bytes, and the 120-byte cut
// lands inside the three-byte character, so the cut moves back to 119. In the last case 122 bytes
// cut cleanly at 120.
TEST(TriplesTest, DocCommentsBecomeOneLineOfAtMost120Bytes) {
  const std::string a120(120, 'a');
  // 119 bytes, then a three-byte character over bytes 120 to 122
  const std::string split = std::string(119, 'b') + "\u20ac" + std::string(8, 'c');
  struct Case {
    const char* what;
    std::optional<std::string> doc;
    std::optional<std::string> fact;
  };
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"white space only", " \n\t\r\n\u00a0", std::nullopt},
      {"two lines", "/**\n * Loads. */", "/**  * Loads. */"},
      {"CRLF, the CR inside", "// one\r\n// two\r\n", "// one  // two"},
      {"exactly 120 bytes", a120, a120},
      {"121 bytes", a120 + "z", a120 + "..."},
      {"cut inside a character", split, std::string(119, 'b') + "..."},
      {"cut before a character", std::string(120, 'd') + "\u00e9", std::string(120, 'd') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(doc_fact(c.doc), c.fact);
  }
}

// A value holding a line break must not start a fact of its own.
TEST(TriplesTest, LineBreaksInsideValuesBecomeSpaces) {
  base::Endpoint endpoint{base::HttpMethod::Post, "/orders\r\n/x", "async (req, res) => {\n  ok();\n}", 3,
                          base::EndpointSource::JsMethodCall};
  base::FileRecord file;
  file.path = "./api.js";
  file.language = base::Language::Javascript;
  file.endpoints = {endpoint};
  file.semantic_tags = {base::heuristic_tag("odd\rtag", "r")};
  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = "./compose.yml";
  compose.cmd = "a\nb";
  base::ComposeService api;
  api.name = "api";
  api.command = "node server.js\n--port 3000\n";
  compose.services = {api};
  base::ScanResult scan;
  scan.root = ".";
  scan.files = {file};
  scan.docker = {compose};
  EXPECT_EQ(render_triples(scan),
            "proj type project\n"
            "proj root .\n"
            "file:api.js type file\n"
            "proj contains file:api.js\n"
            "file:api.js lang javascript\n"
            "file:api.js loc 0\n"
            "file:api.js tag odd tag\n"
            "file:api.js exposes ep:POST:/orders  /x\n"
            "ep:POST:/orders  /x type endpoint\n"
            "ep:POST:/orders  /x method POST\n"
            "ep:POST:/orders  /x path /orders  /x\n"
            "ep:POST:/orders  /x defined-in file:api.js\n"
            "ep:POST:/orders  /x line 3\n"
            "ep:POST:/orders  /x handler async (req, res) => {   ok(); }\n"
            "docker:compose.yml type compose\n"
            "proj declares docker:compose.yml\n"
            "docker:compose.yml cmd a b\n"
            "docker:compose.yml service svc:api\n"
            "svc:api cmd node server.js --port 3000 \n");
}

// Project "uses" facts are the union of all manifests' labels, sorted by whole label; a
// "framework-" prefix is dropped from the id, while "styling-tailwind" stays whole. Each manifest
// then repeats its own tags in stored order, duplicates included. It gets a name fact only when a
// name is set.
TEST(TriplesTest, FrameworksSortByTheWholeLabelAndManifestsRepeatTheirOwn) {
  base::Manifest web;
  web.path = "/r/web/package.json";
  web.framework_tags = {base::heuristic_tag("styling-tailwind", "dep"), base::heuristic_tag("framework-nextjs", "dep")};
  base::Manifest api;
  api.kind = base::ManifestKind::PhpComposer;
  api.path = "/r/api/composer.json";
  api.name = "api";
  api.framework_tags = {base::heuristic_tag("framework-nextjs", "dep"), base::heuristic_tag("framework-nextjs", "x")};
  base::ScanResult scan;
  scan.root = "/r";
  scan.manifests = {web, api};
  EXPECT_EQ(render_triples(scan),
            "proj type project\n"
            "proj root /r\n"
            "proj uses framework:nextjs\n"
            "proj uses framework:styling-tailwind\n"
            "man:web/package.json type manifest\n"
            "proj declares man:web/package.json\n"
            "man:web/package.json uses framework:styling-tailwind\n"
            "man:web/package.json uses framework:nextjs\n"
            "man:api/composer.json type manifest\n"
            "proj declares man:api/composer.json\n"
            "man:api/composer.json name api\n"
            "man:api/composer.json uses framework:nextjs\n"
            "man:api/composer.json uses framework:nextjs\n");
}

// Schemas without a singular name all take the subject "schema:unnamed", so their facts run
// together. The whitespace display trims to nothing but its fact is still written, unlike an empty
// doc comment. A relation is written as "rel:target", with "!" after it when required; a plain
// field shows its type.
TEST(TriplesTest, SchemasWithoutNamesShareASubjectAndBlankDisplaysStay) {
  base::StrapiSchema blank;
  blank.kind = "singleType";
  blank.display_name = " \n ";
  blank.attributes = {{"author", "relation", true, "a"}, {"title", "string", false, std::nullopt}};
  base::StrapiSchema bare;
  bare.kind = "collectionType";
  base::ScanResult scan;
  scan.root = ".";
  scan.strapi_schemas = {blank, bare};
  EXPECT_EQ(render_triples(scan),
            "proj type project\n"
            "proj root .\n"
            "schema:unnamed type content-schema\n"
            "schema:unnamed kind singleType\n"
            "schema:unnamed display \n"
            "schema:unnamed field author rel:a!\n"
            "schema:unnamed field title string\n"
            "schema:unnamed type content-schema\n"
            "schema:unnamed kind collectionType\n");
}

// Triples spell out "interface" and "module", where kind_abbreviation gives "iface" and "mod";
// Trait and Enum both become "other". The search includes the line feeds on both sides, so only a
// whole line matches.
TEST(TriplesTest, KindsSpellOutInterfaceAndModule) {
  struct Case {
    base::SymbolKind kind;
    const char* name;
  };
  const Case cases[] = {{base::SymbolKind::Interface, "interface"}, {base::SymbolKind::Module, "module"},
                        {base::SymbolKind::Trait, "other"},         {base::SymbolKind::Enum, "other"},
                        {base::SymbolKind::TypeAlias, "type"},      {base::SymbolKind::Function, "fn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::ScanResult scan = scan_with_doc(std::nullopt);
    scan.files[0].symbols[0].kind = c.kind;
    EXPECT_NE(render_triples(scan).find("\nsym:a.ts#f kind " + std::string(c.name) + "\n"), std::string::npos);
  }
}

TEST(TriplesTest, TheMachineFixtureGivesItsWholeText) {
  testing::expect_golden(render_triples(testing::tagged_machine_scan()), "machine/triples.txt");
}

}  // namespace
}  // namespace tolvar::format
