// The extractor's tree walk must reach every node. Its call uses are checked
// against a plain recursive walk over the same tree, on sources where nodes
// hide in awkward places: after syntax errors, behind comments between every
// token, as the last child of deep nests, in wide lists.
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/extract/extract.h"
#include "core/endpoints/endpoint_snippets.h"
#include "core/extract/extract_fixture.h"
#include "core/syntax/nodes.h"

namespace tolvar::core {
namespace {

struct WalkCase {
  const char* name;
  base::Language language;
  const char* call_kind;    // the kind of a call node in the language
  const char* callee_kind;  // the kind of a callee that is recorded as a use
  const char* source;
};

// "name line" for each call with a plain callee, found without the extractor.
std::string reference_calls(const WalkCase& c) {
  const Snippet snippet = parse_snippet(c.language, c.source);
  std::string out;
  for (const TSNode call : nodes_of_kind(snippet.root(), c.call_kind)) {
    const TSNode callee = ts_node_child_by_field_name(call, "function", 8);
    if (ts_node_is_null(callee) || std::string_view(ts_node_type(callee)) != c.callee_kind) continue;
    out += std::string(node_text(callee, snippet.source)) + " " +
           std::to_string(ts_node_start_point(callee).row + 1) + "\n";
  }
  return out;
}

std::string extracted_calls(const WalkCase& c) {
  std::string out;
  for (const base::SymbolUse& use : extract_snippet(c.language, c.source).uses) {
    if (use.kind == base::UseKind::Call) out += use.name + " " + std::to_string(use.line) + "\n";
  }
  return out;
}

TEST(ExtractWalkTest, EveryCallIsReached) {
  const WalkCase cases[] = {
      {"syntax errors", base::Language::Javascript, "call_expression", "identifier",
       "a(\nfunction (( { b(); }\nc(d(e(\n) ) ;; } f();\nclass { g() { h(); } i(\n"},
      {"comments between tokens", base::Language::Typescript, "call_expression", "identifier",
       "/*0*/a/*1*/(/*2*/b/*3*/(/*4*/)/*5*/,/*6*/c(/*7*/)/*8*/)/*9*/;\n"
       "// tail\nconst x = /* v */ d<T>( /* w */ e() ) /* x */ ; // y\n"},
      {"last children of deep nests", base::Language::Tsx, "call_expression", "identifier",
       "function f() { if (a()) { while (b()) { return c(d(e())); } } }\n"
       "const el = <A x={g()}>{h(() => i())}{`${j()}`}</A>;\nk?.();\n"},
      {"wide lists", base::Language::Javascript, "call_expression", "identifier",
       "f(a(), b(), c(), d(), e(), g(), h(), i(), j(), k(), l(), m());\n"
       "const xs = [n(), o(), p(), q(), r(), s(), t(), u(), v(), w()];\n"
       "x = 1\nx = 2\nx = 3\nx = 4\nx = 5\nx = 6\nx = 7\nx = 8\nx = 9\ny = a() + b()\nz()"},
      {"python decorators, comprehensions, f-strings and errors", base::Language::Python, "call", "identifier",
       "@a(b())\ndef f(x=c()):\n    return [d(y) for y in e() if g(y)]  # h()\n"
       "s = f\"{i()} {j(k())}\"\ndef broken(:\n    l()\nm(\nn = o() or p()\n"},
      {"php calls in strings, arrays and after errors", base::Language::Php, "function_call_expression", "name",
       "<?php\nf(g(), [h(), 'k' => i()]);\n$s = \"{$o->m()} \" . j();\nfunction (( { k(); }\nl();\n"},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = reference_calls(c);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(extracted_calls(c), expected);
  }
}

// A function below a class, however deep and whatever lies between, is a
// method; one beside a class, after it or outside it is not. The reference
// asks each function node's ancestors rather than walking.
TEST(ExtractWalkTest, FunctionsBelowAClassAreMethods) {
  struct ClassCase {
    const char* name;
    base::Language language;
    const char* function_kind;
    const char* source;
  };
  const ClassCase cases[] = {
      {"nested classes", base::Language::Typescript, "function_declaration",
       "class A { m() { function f() {} class B { n() { function g() {} } } function h() {} } }\n"
       "function i() { class C { o() { function j() {} } } function k() {} }\nfunction l() {}\n"
       "const x = class { p() { function q() {} } };\nfunction r() {}\n"
       "class D {}\nif (x) { function s() {} }\nclass E { t() { class F {} if (y) { function u() {} } } }\n"},
      {"classes in broken code", base::Language::Typescript, "function_declaration",
       "class A { m() { let x = ; function f() {} } n() { g(; function h() {} } }\n"
       "function i() { class { } function j() {} }\nclass B { o() { function k() {} ) }\nfunction l() {}\n"},
      {"python nesting and errors", base::Language::Python, "function_definition",
       "class A:\n    def f(self):\n        class B:\n            def g(self): pass\n        def h(): pass\n"
       "    @d\n    def i(self): pass\ndef j():\n    class C:\n        def k(self): pass\n    def l(): pass\n"
       "class D:\n    def m(self:\n        pass\ndef n(): pass\nclass E(:\n  def o(): pass\ndef p(): pass\n"
       "class F: pass\nif x:\n    def q(): pass\n"},
      {"php classes, traits, enums and errors", base::Language::Php, "function_definition",
       "<?php\nclass A { function m() { function f() {} } }\nfunction g() {}\n"
       "trait T { function t() { function h() {} } }\nenum E { case X; function e() { function i() {} } }\n"
       "function j() { $o = new class { function n() { function k() {} } }; function l() {} }\n"
       "class B { function ( { function p() {} }\nfunction q() {}\n"
       "class C {}\nif ($x) { function r() {} }\n"},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Snippet snippet = parse_snippet(c.language, c.source);
    const bool php = c.language == base::Language::Php;
    std::string expected;
    std::set<std::string> positions;
    for (const TSNode function : nodes_of_kind(snippet.root(), c.function_kind)) {
      const TSNode name = ts_node_child_by_field_name(function, "name", 4);
      if (ts_node_is_null(name)) continue;
      bool in_class = false;
      for (TSNode up = ts_node_parent(function); !ts_node_is_null(up); up = ts_node_parent(up)) {
        const std::string_view kind = ts_node_type(up);
        in_class = in_class || kind == "class_declaration" || kind == "class_definition" ||
                   (php && (kind == "trait_declaration" || kind == "enum_declaration"));
      }
      const TSPoint start = ts_node_start_point(function);
      const std::string position = std::to_string(start.row + 1) + ":" + std::to_string(start.column + 1);
      positions.insert(position);
      expected += std::string(in_class ? "method " : "function ") + std::string(node_text(name, snippet.source)) + " " +
                  position + "\n";
    }
    std::string got;
    for (const base::Symbol& symbol : extract_snippet(c.language, c.source).symbols) {
      const std::string position = std::to_string(symbol.line) + ":" + std::to_string(symbol.column);
      if ((symbol.kind == base::SymbolKind::Function || symbol.kind == base::SymbolKind::Method) &&
          positions.contains(position)) {
        got += std::string(base::to_string(symbol.kind)) + " " + symbol.name + " " + position + "\n";
      }
    }
    EXPECT_NE(expected.find("method "), std::string::npos) << expected;
    EXPECT_NE(expected.find("function "), std::string::npos);
    EXPECT_EQ(got, expected);
  }
}

// A tree of another grammar than its language's own is read by that tree's
// symbols: the TSX grammar's tree of a file extracted as JSX finds what the
// same file extracted as TSX finds.
TEST(ExtractWalkTest, ATreeOfAnotherGrammarIsReadWithItsOwnSymbols) {
  constexpr std::string_view text =
      "/** Doc. */\nexport function f() { g(h()); }\nclass K { m() { new L(); } }\nconst C = () => <Box a={i()} />;\n";
  const base::FileRecord expected = extract_snippet(base::Language::Tsx, text);
  ASSERT_FALSE(expected.symbols.empty());

  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Tsx);
  ASSERT_TRUE(parser);
  const TreeHandle tree = parse_text(parser->get(), text);
  ASSERT_TRUE(tree);
  base::FileRecord record;
  extract_file(base::Language::Jsx, ts_tree_root_node(tree.get()), text, "", record);
  EXPECT_EQ(describe_symbols(record), describe_symbols(expected));
  EXPECT_EQ(describe_docs(record), describe_docs(expected));
  EXPECT_EQ(record.uses, expected.uses);
  EXPECT_EQ(record.semantic_tags, expected.semantic_tags);
}

}  // namespace
}  // namespace tolvar::core
