// The extractor's tree walk must reach every node. Its call uses are checked
// against a plain recursive walk over the same tree, on sources where nodes
// hide in awkward places: after syntax errors, behind comments between every
// token, as the last child of deep nests, in wide lists.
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

// A tree of another grammar than its language's own is read by that tree's
// symbols: the TSX grammar's tree of a file extracted as JSX finds what the
// same file extracted as TSX finds.
TEST(ExtractWalkTest, ATreeOfAnotherGrammarIsReadWithItsOwnSymbols) {
  constexpr std::string_view text =
      "/** Doc. */\nexport function f() { g(h()); }\nclass K { m() { new L(); } }\nconst C = () => <Box a={i()} />;\n";
  const base::FileRecord expected = extract_snippet(base::Language::Tsx, text);
  ASSERT_FALSE(expected.symbols.empty());

  base::Result<ParserHandle, base::ScanError> parser = make_parser(base::Language::Tsx);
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
