/*
 * Checks the extractor on JavaScript, TypeScript, JSX and TSX by comparing the fixture's
 * one-line-per-record descriptions with expected strings. Most tests are case tables looped under
 * SCOPED_TRACE, so a failure names its case. The endpoint and deep-nesting tests run scan_project
 * over a temporary project instead of extract_snippet. Two tests call string_literal_text,
 * last_dot_segment and is_component_name directly on parsed nodes or plain text.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/extract/extract.h"
#include "core/extract/extract_fixture.h"
#include "core/syntax/nodes.h"
#include "core/scanner/scanner.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace {

// Like the fixture's SnippetCase but with its own language, so one table can mix JavaScript,
// TypeScript, TSX and JSX sources.
struct LanguageCase {
  const char* name;
  base::Language language;
  const char* source;
  const char* expected;
};

}  // namespace

// Positions are 1-based line:column. A function anywhere inside a class method is listed as a
// method (helper at 3:12); one inside a plain function stays a function (inner). A function held
// by a variable sits at the variable's name, so "const a" gives 1:7 and "let  c" with two spaces
// gives 2:6. Non-function values (e = 5, f = class {}), class-field arrows and enums give no
// symbol. The byte-order mark's three bytes push f to column 4, so columns count bytes.
TEST(ExtractJsTest, Symbols) {
  const LanguageCase cases[] = {
      {"function and class with methods", base::Language::Javascript,
       "function top() {}\n"
       "class Shop {\n"
       "  open() { function helper() {} }\n"
       "}\n"
       "function after() { function inner() {} }\n",
       "function top 1:1\nclass Shop 2:1\nmethod open 3:3\nmethod helper 3:12\nfunction after 5:1\n"
       "function inner 5:20\n"},
      {"functions held by variables sit at their names", base::Language::Javascript,
       "const a = () => 1, b = async (x) => x;\n"
       "let  c = function () {};\n"
       "var d = function named() {};\n"
       "const e = 5, f = class {};\n",
       "function a 1:7\nfunction b 1:20\nfunction c 2:6\nfunction d 3:5\n"},
      {"arrow in a class field is not a method", base::Language::Javascript,
       "class A {\n  run = () => { const go = () => 1; };\n}\n", "class A 1:1\nfunction go 2:23\n"},
      {"export keeps the declaration's own start", base::Language::Javascript,
       "export function f() {}\nexport default function g() {}\n", "function f 1:8\nfunction g 2:16\n"},
      {"interfaces, type aliases and signatures", base::Language::Typescript,
       "interface Props {\n  size(): number;\n}\ntype Id = string;\nenum Color { Red }\n",
       "interface Props 1:1\nmethod size 2:3\ntype-alias Id 4:1\n"},
      {"the flag is put back after a class", base::Language::Tsx,
       "function f() {\n  class Inner { m() { function deep() {} } }\n  function sibling() {}\n}\n",
       "function f 1:1\nclass Inner 2:3\nmethod m 2:17\nmethod deep 2:23\nfunction sibling 3:3\n"},
      {"a byte-order mark counts in the first line's columns", base::Language::Javascript,
       "\xEF\xBB\xBF"
       "function f() {}\nfunction g() {}\n",
       "function f 1:4\nfunction g 2:1\n"},
  };
  // SCOPED_TRACE tags any failure with the case's name.
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_symbols(extract_snippet(c.language, c.source)), c.expected);
  }
}

// The path given to extract_snippet comes back as the symbol's file, and nothing beyond the core
// fields is filled in, even with a comment on the line above.
TEST(ExtractJsTest, EverySymbolIsHighConfidenceWithoutExtras) {
  const base::FileRecord record = extract_snippet(base::Language::Typescript, "// a\nclass A {}\n", "src/a.ts");
  ASSERT_EQ(record.symbols.size(), 1u);
  const base::Symbol& symbol = record.symbols[0];
  EXPECT_EQ(symbol.file, "src/a.ts");
  EXPECT_EQ(symbol.confidence, base::Confidence::High);
  EXPECT_TRUE(symbol.inline_comments.empty());
  EXPECT_TRUE(symbol.references.empty());
  EXPECT_TRUE(symbol.semantic_tags.empty());
}

TEST(ExtractJsTest, DocComments) {
  const LanguageCase cases[] = {
      {"line comment above, markers kept", base::Language::Javascript, "// Adds.\nfunction add() {}\n", "add: // Adds.\n"},
      {"block ending above does not count", base::Language::Javascript, "/**\n * Adds.\n */\nfunction add() {}\n",
       "add: -\n"},
      {"one-line block comment counts", base::Language::Javascript, "/** Adds. */\nfunction add() {}\n",
       "add: /** Adds. */\n"},
      {"blank line between", base::Language::Javascript, "// Adds.\n\nfunction add() {}\n", "add: -\n"},
      {"trailing comment of the line above", base::Language::Javascript, "let x = 1; // about f\nfunction f() {}\n",
       "f: // about f\n"},
      {"first of two comments on the line", base::Language::Javascript, "/* a */ /* b */\nfunction f() {}\n", "f: /* a */\n"},
      {"first line never has one", base::Language::Javascript, "function f() {} // not a doc\n", "f: -\n"},
      {"unicode white space trimmed", base::Language::Javascript, "\t// note\xC2\xA0\xE2\x80\x83  \nfunction f() {}\n",
       "f: // note\n"},
      {"variable function takes the comment above its name", base::Language::Typescript,
       "// fetches\nexport const load = async () => {};\n", "load: // fetches\n"},
      {"one comment serves two symbols on the same line", base::Language::Javascript,
       "// both\nfunction a() {} function b() {}\n", "a: // both\nb: // both\n"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_docs(extract_snippet(c.language, c.source)), c.expected);
  }
}

// Only static imports with a quoted specifier are recorded, without quotes; the backtick
// specifier, the import-equals-require form and the dynamic import() give nothing.
TEST(ExtractJsTest, Imports) {
  const base::FileRecord record = extract_snippet(base::Language::Typescript,
                                            "import React from 'react';\n"
                                            "import './styles.css';\n"
                                            "import { a } from \"../lib/a\";\n"
                                            "import type { T } from `types`;\n"
                                            "import fs = require('fs');\n"
                                            "const lazy = import('lazy');\n");
  EXPECT_EQ(describe_imports(record), "react\n./styles.css\n../lib/a\n");
}

TEST(ExtractJsTest, Uses) {
  const LanguageCase cases[] = {
      {"plain calls and constructions only", base::Language::Javascript,
       "run();\nobj.run();\nnew Store();\nnew lib.Store();\nnew (factory())();\n",
       "call run 1\nconstruct Store 3\ncall factory 5\n"},
      {"a route call gives no use but its arguments do", base::Language::Javascript, "app.get('/x', wrap(handler));\n",
       "call wrap 1\n"},
      {"line of the callee, not of the call", base::Language::Typescript, "const v =\n  compute<number>(\n    1);\n",
       "call compute 2\n"},
      {"components by their last segment, at the name", base::Language::Jsx,
       "const p = (\n  <Layout>\n    <UI.Button />\n    <div><section /></div>\n    <ui.icon />\n  </Layout>\n);\n",
       "component Layout 2\ncomponent Button 3\n"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe_uses(extract_snippet(c.language, c.source)), c.expected);
  }
}

// Semantic tags come once per distinct tag name, labelled "jsx:" plus the full name, while uses
// repeat: Nav.Item appears twice, so there are two Item uses but one tag. The expected labels
// leave out div, span, svg:path and nav.link.
TEST(ExtractJsTest, JsxTagsOncePerName) {
  const base::FileRecord record = extract_snippet(base::Language::Tsx,
                                            "export const Page = () => (\n"
                                            "  <main>\n"
                                            "    <Nav.Item /><Nav.Item />\n"
                                            "    <section><div /><span /><svg:path /></section>\n"
                                            "    <Card>{x}</Card>\n"
                                            "    <nav.link />\n"
                                            "  </main>\n"
                                            ");\n");
  std::vector<std::string> labels;
  for (const base::Tag& tag : record.semantic_tags) {
    labels.push_back(tag.label);
    EXPECT_EQ(tag.source, base::TagSource{base::HeuristicSource{"jsx-tag"}});
    EXPECT_EQ(tag.confidence, base::Confidence::Medium);
  }
  // Sorting makes the check independent of the order in which tags are recorded.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"jsx:Card", "jsx:Nav.Item", "jsx:main", "jsx:section"}));
  EXPECT_EQ(describe_uses(record), "component Item 3\ncomponent Item 3\ncomponent Card 5\n");
}

// scan_project supplies the file's path, from which the route-file handlers take /api/users.
// Method-call routes come first in tree order, including the one nested inside GET, then the
// exported GET and DELETE handlers. run('/x') is not a route.
TEST(ExtractJsTest, RouteCallsInTreeOrderThenRouteFileHandlers) {
  testing::TempProject project({{"web/app/api/users/route.ts",
                                 "export async function GET() {\n"
                                 "  router.post('/inner', save);\n"
                                 "}\n"
                                 "app.get('/users', list);\n"
                                 "export const DELETE = () => run('/x');\n"}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->files.size(), 1u);
  EXPECT_EQ(describe_endpoints(result->files[0]),
            "POST /inner save 2 js-method-call\n"
            "GET /users list 4 js-method-call\n"
            "GET /api/users GET 1 nextjs-route-handler\n"
            "DELETE /api/users DELETE 5 nextjs-route-handler\n");
}

// Escapes are left out and only one run of plain text is returned: "a\nb" gives "a" while '\tb'
// gives "b". Template text keeps ${b} verbatim, invalid UTF-8 gives an empty string, and a
// non-string node gives nullopt.
TEST(ExtractJsTest, StringLiteralText) {
  struct Case {
    const char* source;  // one expression statement
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"'plain'", "plain"},   {"\"a\\nb\"", "a"}, {"'\\tb'", "b"}, {"''", ""},
      {"`a${b}c`", "a${b}c"}, {"``", ""},         {"'\xFF'", ""},  {"42", std::nullopt},
  };
  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Javascript);
  ASSERT_TRUE(parser);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The copy gives the parser and string_literal_text the same buffer, so node offsets line up
    // with the text they index.
    const std::string source = c.source;
    TreeHandle tree(
        ts_parser_parse_string(parser->get(), nullptr, source.data(), static_cast<std::uint32_t>(source.size())));
    // root, then its first statement, then that statement's first named child, which is the
    // literal.
    const TSNode literal = ts_node_named_child(ts_node_named_child(ts_tree_root_node(tree.get()), 0), 0);
    EXPECT_EQ(string_literal_text(literal, source), c.expected);
  }
}

// last_dot_segment returns the text after the last dot, or empty when the dot is last.
// is_component_name holds only when that segment starts with an ASCII capital; "Ui.button", an
// accented capital and the empty string all fail.
TEST(ExtractJsTest, NameHelpers) {
  struct Case {
    const char* text;
    const char* last_segment;
    bool component;
  };
  const Case cases[] = {
      {"Button", "Button", true},
      {"UI.Button", "Button", true},
      {"Ui.button", "button", false},
      {"a.", "", false},
      {"div", "div", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(last_dot_segment(c.text), c.last_segment);
    EXPECT_EQ(is_component_name(c.text), c.component);
  }
}

// Text that is not valid UTF-8 yields no doc comment at all, not a partial slice of it.
TEST(ExtractJsTest, InvalidUtf8TextCountsAsEmpty) {
  // the scan never hands over such text, but a slice of it must not leak out
  const base::FileRecord record = extract_snippet(base::Language::Javascript, "// \xFF\nfunction g() {}\n");
  EXPECT_EQ(describe_docs(record), "g: -\n");
}

TEST(ExtractJsTest, DeepNestingDoesNotExhaustTheStack) {
  constexpr int depth = 100'000;
  std::string source = "function before() {}\nconst x = ";
  source += std::string(depth, '(') + "1" + std::string(depth, ')') + ";\n";
  source += std::string(depth, '[') + std::string(depth, ']') + ";\nfunction after() {}\n";
  testing::TempProject project({{"deep.js", source}});
  Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->files.size(), 1u);
  EXPECT_EQ(describe_symbols(result->files[0]), "function before 1:1\nfunction after 4:1\n");
}

}  // namespace tolvar::core
