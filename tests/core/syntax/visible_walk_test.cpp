/*
 * Checks tolvar_walk_visible against a cursor walk from the test support. For every parsed text,
 * both walks must give the same visible nodes in the same order, with equal kind, symbol, flags,
 * byte range, start point and depth. The walk then runs again with symbol tables that ask for some
 * nodes only. Each callback, and the shallowest depth it reports, is compared with what
 * expected_calls picks from the cursor's list. Inputs are hand-written snippets in every grammar
 * (broken ones included), a 2000-statement list, and every source file under the fixtures and
 * examples directories. A last test covers a visitor that stops early.
 */
#include "core/syntax/visible_walk.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/text_file.h"
#include "core/syntax/parse.h"
#include "core/syntax/ts_handles.h"
#include "support/cursor_walk.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// What the walk must give of each node: enough to tell any two nodes, and
// any alias or position mistake, apart.
struct Seen {
  std::string kind;
  // The direct walk passes its own symbol argument into this field, and it is checked against
  // ts_node_symbol of the cursor's node at the same position.
  TSSymbol symbol = 0;
  bool named = false;
  bool extra = false;
  bool missing = false;
  std::uint32_t start_byte = 0;
  std::uint32_t end_byte = 0;
  TSPoint start{};
  std::uint32_t depth = 0;
  // TSPoint is a plain C struct with no operator==, so its row and column are compared one by one.
  bool operator==(const Seen& other) const {
    return kind == other.kind && symbol == other.symbol && named == other.named && extra == other.extra &&
           missing == other.missing && start_byte == other.start_byte && end_byte == other.end_byte &&
           start.row == other.start.row && start.column == other.start.column && depth == other.depth;
  }
};

// The symbol comes in as an argument rather than from the node, so each walk can supply it from
// its own source.
Seen seen(TSNode node, TSSymbol symbol, std::uint32_t depth) {
  return Seen{ts_node_type(node),     symbol,
              ts_node_is_named(node), ts_node_is_extra(node),
              ts_node_is_missing(node), ts_node_start_byte(node),
              ts_node_end_byte(node), ts_node_start_point(node),
              depth};
}

std::vector<Seen> cursor_walk(TSNode root) {
  std::vector<Seen> nodes;
  testing::cursor_walk(root, [&](TSNode node, std::uint32_t depth) {
    nodes.push_back(seen(node, ts_node_symbol(node), depth));
  });
  return nodes;
}

std::vector<Seen> direct_walk(TSNode root) {
  std::vector<Seen> nodes;
  // A null table of size 0 asks for every node, since every symbol lies at or beyond the table's
  // size.
  tolvar_walk_visible(
      root, nullptr, 0,
      [](void* out, TSNode node, TSSymbol symbol, std::uint32_t depth, std::uint32_t shallowest) {
        // with every node asked for, the only node passed is the current one
        EXPECT_EQ(shallowest, depth);
        static_cast<std::vector<Seen>*>(out)->push_back(seen(node, symbol, depth));
        // Returning true lets the walk go on; StopsWhenTheVisitorSaysSo shows that false ends it.
        return true;
      },
      &nodes);
  return nodes;
}

// A walk asked for some symbols only: the nodes it calls back with, each
// with the shallowest depth the walk passed since the call before.
struct Called {
  Seen node;
  std::uint32_t shallowest = 0;
  bool operator==(const Called& other) const = default;
};

// Symbols a walk asks for, by public symbol; symbols at or beyond the
// table's size count as asked for.
struct Wanted {
  std::string name;
  std::vector<bool> symbols;
};

std::vector<Called> filtered_walk(TSNode root, const Wanted& wanted) {
  // std::vector<bool> is bit-packed and cannot hand out a bool pointer, so the flags are copied
  // into a plain array, which make_unique value-initializes to false.
  const std::unique_ptr<bool[]> flags = std::make_unique<bool[]>(wanted.symbols.size() + 1);
  for (std::size_t i = 0; i < wanted.symbols.size(); ++i) flags[i] = wanted.symbols[i];
  std::vector<Called> calls;
  tolvar_walk_visible(
      root, flags.get(), static_cast<std::uint32_t>(wanted.symbols.size()),
      [](void* out, TSNode node, TSSymbol symbol, std::uint32_t depth, std::uint32_t shallowest) {
        static_cast<std::vector<Called>*>(out)->push_back(Called{seen(node, symbol, depth), shallowest});
        return true;
      },
      &calls);
  return calls;
}

// The calls of a walk asked for `wanted`, picked from the cursor's nodes.
std::vector<Called> expected_calls(const std::vector<Seen>& every, const Wanted& wanted) {
  std::vector<Called> calls;
  // UINT32_MAX stands for "no node passed yet since the last call", so the first std::min takes
  // the next node's depth.
  std::uint32_t shallowest = UINT32_MAX;
  for (const Seen& node : every) {
    shallowest = std::min(shallowest, node.depth);
    // This mirrors the walk's rule: only a symbol inside the table and marked false is skipped.
    // Any symbol past the table is called back.
    if (node.symbol < wanted.symbols.size() && !wanted.symbols[node.symbol]) continue;
    calls.push_back(Called{node, shallowest});
    // The reset makes each call report only the depths passed since the one before. For example,
    // nodes at depths 1 (skipped), 3 (skipped) and 2 (asked for) give one call at depth 2 with
    // shallowest 1.
    shallowest = UINT32_MAX;
  }
  return calls;
}

// Tables of every shape: none (only the symbols beyond it, such as errors),
// the kinds extraction reads, a sparse spread, and a short table.
std::vector<Wanted> wanted_tables(const TSLanguage* grammar) {
  const std::uint32_t count = ts_language_symbol_count(grammar);
  const std::set<std::string_view> extracted = {"comment",       "class_declaration", "class_definition",
                                                "function_declaration", "function_definition", "method_definition",
                                                "call_expression",      "call",                "identifier"};
  std::vector<Wanted> tables = {{"none", std::vector<bool>(count)},
                                {"extracted kinds", std::vector<bool>(count)},
                                {"every seventh", std::vector<bool>(count)},
                                {"short", std::vector<bool>(count / 2)}};
  for (std::uint32_t symbol = 0; symbol < count; ++symbol) {
    const char* name = ts_language_symbol_name(grammar, static_cast<TSSymbol>(symbol));
    // A grammar can return null for a symbol's name, and the check keeps a null pointer out of the
    // set lookup. Names a grammar lacks simply match nothing.
    tables[1].symbols[symbol] = name != nullptr && extracted.contains(name);
    // This marks symbols 3, 10, 17, and so on: a sparse spread with gaps of six.
    tables[2].symbols[symbol] = symbol % 7 == 3;
  }
  // Symbols 1, 6, 11, and so on are asked for within the first half. The whole second half lies
  // beyond this short table and so is always called back.
  for (std::uint32_t symbol = 0; symbol < count / 2; ++symbol) tables[3].symbols[symbol] = symbol % 5 == 1;
  return tables;
}

void expect_same_walk(base::Language language, const std::string& text, const std::string& what) {
  SCOPED_TRACE(what);
  base::Result<ParserHandle, core::ScanError> parser = make_parser(language);
  ASSERT_TRUE(parser);
  const TreeHandle tree = parse_text(parser->get(), text);
  ASSERT_TRUE(tree);
  const TSNode root = ts_tree_root_node(tree.get());
  const std::vector<Seen> expected = cursor_walk(root);
  const std::vector<Seen> got = direct_walk(root);
  // The sizes are asserted first so the index loop below stays in range of both lists.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    // ASSERT stops at the first differing node, and the message names both sides so the mismatch
    // can be located.
    ASSERT_TRUE(got[i] == expected[i]) << "node " << i << ": " << got[i].kind << " at " << got[i].start_byte
                                       << " depth " << got[i].depth << ", cursor: " << expected[i].kind << " at "
                                       << expected[i].start_byte << " depth " << expected[i].depth;
  }
  // The tables are built from the tree's own language, so their symbol numbers match the grammar
  // that produced the nodes.
  for (const Wanted& wanted : wanted_tables(ts_tree_language(tree.get()))) {
    SCOPED_TRACE(wanted.name);
    const std::vector<Called> expected_filtered = expected_calls(expected, wanted);
    const std::vector<Called> got_filtered = filtered_walk(root, wanted);
    ASSERT_EQ(got_filtered.size(), expected_filtered.size());
    for (std::size_t i = 0; i < got_filtered.size(); ++i) {
      ASSERT_TRUE(got_filtered[i] == expected_filtered[i])
          << "call " << i << ": " << got_filtered[i].node.kind << " at " << got_filtered[i].node.start_byte
          << " shallowest " << got_filtered[i].shallowest << ", cursor: " << expected_filtered[i].node.kind << " at "
          << expected_filtered[i].node.start_byte << " shallowest " << expected_filtered[i].shallowest;
    }
  }
  // a subtree is walked as the cursor walks it from there
  if (ts_node_named_child_count(root) > 0) {
    const TSNode first = ts_node_named_child(root, 0);
    // Only the node counts of the first named child's subtree are compared, not each node's
    // fields.
    EXPECT_EQ(direct_walk(first).size(), cursor_walk(first).size());
  }
}

}  // namespace

// Aliased nodes, extras between any two tokens, long lists held in hidden
// nodes, errors and missing tokens, nested classes, in every grammar.
TEST(VisibleWalkTest, FindsTheNodesOfACursorInItsOrder) {
  struct Case {
    base::Language language;
    const char* text;
  };
  const Case cases[] = {
      {base::Language::Typescript, ""},
      {base::Language::Typescript, "// only a comment\n"},
      {base::Language::Typescript,
       "import { a as b, type C } from './x'; /* c */\nexport class K<T> extends B implements I {\n"
       "  private readonly m = new Map<string, T>(); // trailing\n  /** doc */ get(k: string): T | undefined {"
       " return this.m.get(k); }\n}\ntype U = { f(): void; [k: string]: number };\nconst o = { a, b: 1, 'c': [1, 2,"
       " 3], ...rest };\nenum E { A = 1, B }\n"},
      {base::Language::Tsx,
       "export const P = ({ id }: { id: number }) => (\n  <section className=\"p\">\n    {/* note */}\n"
       "    <Item.Row key={id} {...rest} />\n    <>{items.map((i) => <li>{i}</li>)}</>\n  </section>\n);\n"},
      {base::Language::Javascript,
       "router.get('/a/:id', async (req, res) => { res.json(await f(`t ${x} u`)); });\n"
       "function g(a, b = 2, ...c) { return a?.b ?? c[0]; }\nlabel: for (;;) { break label; }\n"},
      {base::Language::Jsx, "const A = () => <div a=\"1\" b={2}>text &amp; more<br /></div>;\n"},
      {base::Language::Python,
       "import os, sys as system\nfrom .a import (b as c, d)\n\n@app.get('/x')\nasync def f(a: int = 1, *args,"
       " **kw) -> str:\n    \"\"\"Doc.\"\"\"\n    return f\"{a!r:>{w}} {b}\"  # note\n\nclass K(B, metaclass=M):\n"
       "    x: int = 0\n    def m(self): return [i for i in range(3) if i]\n"},
      {base::Language::Php,
       "<html><?php\nnamespace App\\Http;\nuse Illuminate\\Support\\Facades\\Route;\n"
       "Route::get('/u/{id}', [UserController::class, 'show'])->name('u');\n?>\n<p><?= $x ?></p>\n<?php\n"
       "class C extends B { use T; public function __construct(private int $a = 1) {} }\n$s = <<<EOT\nhi {$a}\nEOT;\n"},
      // classes in classes, in functions and after them, and a class as the last node
      {base::Language::Typescript,
       "class A { m() { class B { n() { function f() {} } } return 1; } o() {} }\nfunction g() { class C {} }\n"
       "class D { p = class { q() {} }; }"},
      {base::Language::Python,
       "class A:\n    class B:\n        def m(self):\n            class C:\n                pass\n"
       "            def f(): pass\n    def n(self): pass\ndef g():\n    class D: pass\n    def h(): pass\n"},
      {base::Language::Php,
       "<?php\nclass A { function m() { $c = new class { function n() {} }; function f() {} } }\n"
       "trait T { function t() {} }\nenum E { case X; function e() {} }\nfunction g() {}\n"},
      // broken input: errors, missing tokens, an unclosed string
      {base::Language::Typescript, "function (a, { return [1, 2; class { x = \n"},
      {base::Language::Python, "def f(:\n  return )\nx = 'open\n"},
      {base::Language::Php, "<?php function ( { $a = ; \"\n"},
      {base::Language::Tsx, "<a><b></a> const = ;\n"},
      {base::Language::Typescript, "class A { m() { class B { ( } } n() {} }\nclass { f( { class C { g() {} }\n"},
      {base::Language::Python,
       "class A:\n    def m(self:\n        class B:\n  def n(): (\nclass C:\n    def o(): pass\n"},
      {base::Language::Php, "<?php class A { function m() { class B { function ( } } function n() {}\n"},
  };
  for (const Case& c : cases) expect_same_walk(c.language, c.text, c.text);

  // a list long enough to be balanced into nested hidden nodes
  std::string many;
  // Each line adds a call statement plus a trailing comment extra, giving 4000 top-level nodes
  // under the program.
  for (int i = 0; i < 2000; ++i) many += "f" + std::to_string(i) + "(); // " + std::to_string(i) + "\n";
  expect_same_walk(base::Language::Javascript, many, "2000 statements");
}

TEST(VisibleWalkTest, FindsTheNodesOfACursorInTheProjectFixtures) {
  // The source directory comes from the TOLVAR_SOURCE_DIR define, so the test reads the fixture
  // and example files in place.
  const fs::path source = TOLVAR_SOURCE_DIR;
  std::size_t files = 0;
  for (const fs::path& dir : {source / "tests" / "fixtures", source / "examples"}) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
      // Directories, and files whose extension names no grammar, are passed over and not counted.
      if (!entry.is_regular_file()) continue;
      const std::optional<base::Language> language = language_from_path(entry.path());
      if (!language) continue;
      base::Result<std::string> text = base::read_text(entry.path());
      ASSERT_TRUE(text) << entry.path();
      expect_same_walk(*language, *text, entry.path().string());
      ++files;
    }
  }
  // This keeps the test from passing with nothing walked if the fixture directories end up nearly
  // empty.
  EXPECT_GT(files, 20u);
}

TEST(VisibleWalkTest, StopsWhenTheVisitorSaysSo) {
  base::Result<ParserHandle, core::ScanError> parser = make_parser(base::Language::Javascript);
  ASSERT_TRUE(parser);
  const TreeHandle tree = parse_text(parser->get(), "a(); b(); c();\n");
  ASSERT_TRUE(tree);
  int visited = 0;
  tolvar_walk_visible(
      ts_tree_root_node(tree.get()), nullptr, 0,
      [](void* count, TSNode, TSSymbol, std::uint32_t, std::uint32_t) { return ++*static_cast<int*>(count) < 3; },
      &visited);
  // The visitor returns true at counts 1 and 2 and false at 3, so the walk must stop right after
  // the third node even though the tree has more.
  EXPECT_EQ(visited, 3);
}

}  // namespace tolvar::core
