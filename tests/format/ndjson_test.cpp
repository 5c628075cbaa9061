/*
 * Checks render_ndjson, which turns a scan into one JSON object per line, with a project line of
 * totals first. File, symbol, reference and endpoint lines follow in that order, and manifest,
 * schema and container lines come in that order. Small hand-built scans pin down the key names,
 * the running ids, the null and empty values and the escaping. The last test compares the whole
 * output for the tagged machine fixture with a golden file.
 */
#include "format/ndjson.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/machine_scan.h"
#include "support/golden.h"

namespace tolvar::format {
namespace {

// The whole output for an empty scan: every total zero, an empty frameworks list and a closing
// newline. Unlike the other lines, its keys are not in alphabetical order.
const std::string empty_proj =
    R"({"k":"proj","root":".","files":0,"symbols":0,"references":0,"endpoints":0,"schemas":0,"containers":0,)"
    R"("frameworks":[]})"
    "\n";

TEST(NdjsonTest, AnEmptyScanIsTheProjectLine) {
  base::ScanResult scan;
  scan.root = ".";
  EXPECT_EQ(render_ndjson(scan), empty_proj);
}

// Ids count up across the whole scan within each kind: f0 and f1 for the two files, and s0 to s2
// for the symbols in whichever file they sit. fid links each symbol and endpoint to its file.
// Fields left at their defaults show what they become: a Symbol's kind writes fn, a file's
// language typescript, line_count 0 and an unset doc comment null.
TEST(NdjsonTest, LinesComeByKindWithRunningIdsAndNulls) {
  base::Symbol main_symbol;
  main_symbol.name = "main";
  main_symbol.line = 3;
  main_symbol.column = 1;
  base::Symbol other = main_symbol;
  other.name = "b";
  other.kind = base::SymbolKind::Module;
  other.doc_comment = "/**\n *\tSays \"hi\" to C:\\ and caf\u00e9 </x>\x01\x1f\x7f\r\f\b\n */";
  // Written as ["B","b"]: the duplicate is dropped and byte order puts the capital first.
  other.semantic_tags = {base::heuristic_tag("b", "r"), base::heuristic_tag("B", "r"), base::heuristic_tag("b", "r")};
  base::Symbol used = main_symbol;
  used.name = "c";
  used.references = {{"/r/a.ts", std::nullopt, 7}};

  base::FileRecord first;
  first.path = "/r/a.ts";
  first.symbols = {main_symbol, other};
  first.endpoints = {{base::HttpMethod::Delete, "/items/:id", std::nullopt, 4, base::EndpointSource::JsMethodCall}};
  base::FileRecord second;
  second.path = "/r/b.py";
  second.language = base::Language::Python;
  second.symbols = {used};
  second.line_count = 12;

  base::ScanResult scan;
  // With the trailing separator, file paths lose the whole "/r/" prefix, so "/r/a.ts" becomes
  // "a.ts".
  scan.root = "/r/";
  scan.files = {first, second};
  EXPECT_EQ(render_ndjson(scan),
            R"({"k":"proj","root":"/r/","files":2,"symbols":3,"references":1,"endpoints":1,"schemas":0,)"
            R"("containers":0,"frameworks":[]})"
            "\n"
            R"({"id":"f0","imp":[],"k":"file","lang":"typescript","loc":0,"p":"a.ts","tags":[]})"
            "\n"
            R"({"id":"f1","imp":[],"k":"file","lang":"python","loc":12,"p":"b.py","tags":[]})"
            "\n"
            R"({"col":1,"doc":null,"fid":"f0","id":"s0","k":"sym","l":3,"n":"main","t":"fn","tags":[]})"
            "\n"
            R"({"col":1,"doc":"/**\n *\tSays \"hi\" to C:\\ and café </x>\u0001\u001f)"
            "\x7f"
            R"(\r\f\b\n */","fid":"f0","id":"s1","k":"sym","l":3,"n":"b","t":"mod","tags":["B","b"]})"
            "\n"
            R"({"col":1,"doc":null,"fid":"f1","id":"s2","k":"sym","l":3,"n":"c","t":"fn","tags":[]})"
            "\n"
            R"({"from":"a.ts","k":"ref","l":7,"to":"s2"})"
            "\n"
            R"({"fid":"f0","h":null,"k":"ep","l":4,"method":"DELETE","path":"/items/:id","src":"jsmethodcall"})"
            "\n");
}

// Manifests get ids from m0 and containers from d0; schema lines carry no id. The project line's
// frameworks merge the framework tags of all manifests, deduplicated and sorted.
TEST(NdjsonTest, ManifestsSchemasAndContainersWriteEveryKey) {
  base::Manifest bare;
  // Only kind and path are set, so name and version become null and the lists stay empty. A
  // Manifest left at its default kind writes nodepackage, as web does.
  bare.kind = base::ManifestKind::PythonProject;
  bare.path = "./pyproject.toml";
  base::Manifest web;
  web.path = "./web/package.json";
  web.name = "web";
  web.version = "1.0.0";
  web.dependencies = {"next", "react"};
  web.scripts = {"dev"};
  web.framework_tags = {base::heuristic_tag("framework-nextjs", "dep"), base::heuristic_tag("framework-react", "dep")};
  base::Manifest api = web;
  api.path = "./api/package.json";
  api.framework_tags = {base::heuristic_tag("framework-nextjs", "dep")};

  base::StrapiSchema article;
  article.kind = "collectionType";
  article.display_name = "Article";
  // Attributes become one object keyed by name, in sorted order. A relation is written as rel:
  // plus its target, and true in the third field adds a trailing !, as on editor. A later
  // attribute with an existing name replaces the earlier one, so title ends up as text.
  article.attributes = {{"title", "string", true, std::nullopt},
                        {"author", "relation", false, "api::author.author"},
                        {"editor", "relation", true, "api::user.user"},
                        {"title", "text", false, std::nullopt}};  // the later one replaces the first
  base::StrapiSchema empty;
  empty.kind = "singleType";
  // An unset singular name is written as "unnamed", while this one, set but empty, stays "". An
  // unset display name is null.
  empty.singular_name = "";

  base::ContainerFile dockerfile;
  dockerfile.path = "./Dockerfile";
  // A stage without an alias gets "as":null.
  dockerfile.stages = {{"node:20", std::nullopt}, {"nginx", "web"}};
  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = "./compose.yml";
  // Every key of a compose service is written, the empty lists and the null build and cmd
  // included.
  compose.services = {{"db", "postgres:16", std::nullopt, {"5432"}, {}, std::nullopt, {"PGDATA"}, {}, {}, {}}};

  base::ScanResult scan;
  scan.root = ".";
  scan.manifests = {bare, web, api};
  scan.strapi_schemas = {article, empty};
  scan.docker = {dockerfile, compose};
  EXPECT_EQ(render_ndjson(scan),
            R"({"k":"proj","root":".","files":0,"symbols":0,"references":0,"endpoints":0,"schemas":2,)"
            R"("containers":2,"frameworks":["framework-nextjs","framework-react"]})"
            "\n"
            R"({"deps":[],"fw":[],"id":"m0","k":"man","kind":"pythonproject","name":null,"p":"pyproject.toml",)"
            R"("scripts":[],"v":null})"
            "\n"
            R"({"deps":["next","react"],"fw":["framework-nextjs","framework-react"],"id":"m1","k":"man",)"
            R"("kind":"nodepackage","name":"web","p":"web/package.json","scripts":["dev"],"v":"1.0.0"})"
            "\n"
            R"({"deps":["next","react"],"fw":["framework-nextjs"],"id":"m2","k":"man","kind":"nodepackage",)"
            R"("name":"web","p":"api/package.json","scripts":["dev"],"v":"1.0.0"})"
            "\n"
            R"({"attrs":{"author":"rel:api::author.author","editor":"rel:api::user.user!","title":"text"},)"
            R"("display":"Article","k":"sch","kind":"collectionType","name":"unnamed"})"
            "\n"
            R"({"attrs":{},"display":null,"k":"sch","kind":"singleType","name":""})"
            "\n"
            R"({"args":[],"cmd":null,"entrypoint":null,"env":[],"id":"d0","k":"dock","kind":"dockerfile",)"
            R"("p":"Dockerfile","ports":[],"services":[],"stages":[{"as":null,"base":"node:20"},)"
            R"({"as":"web","base":"nginx"}],"tags":[],"user":null,"volumes":[],"workdir":null})"
            "\n"
            R"({"args":[],"cmd":null,"entrypoint":null,"env":[],"id":"d1","k":"dock","kind":"compose",)"
            R"("p":"compose.yml","ports":[],"services":[{"build":null,"cmd":null,"depends_on":[],"env":["PGDATA"],)"
            R"("env_file":[],"image":"postgres:16","name":"db","networks":[],"ports":["5432"],"volumes":[]}],)"
            R"("stages":[],"tags":[],"user":null,"volumes":[],"workdir":null})"
            "\n");
}

TEST(NdjsonTest, TheMachineFixtureGivesItsWholeText) {
  testing::expect_golden(render_ndjson(testing::tagged_machine_scan()), "machine/context.ndjson");
}

}  // namespace
}  // namespace tolvar::format
