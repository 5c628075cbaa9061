/*
 * Tests `render_compact`, a text format with a one-line legend followed by sections. Each section
 * is an `@type` header line of TAB-separated column names followed by TAB-separated rows.
 * `section_rows` cuts one section into cells for tests that check single cells. Other tests
 * compare the whole text, or only its tail, because sections come in a fixed order. The last test
 * compares a golden file and checks that each row has exactly as many TABs as its header implies.
 */
#include "format/compact.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/model.h"
#include "format/machine_scan.h"
#include "support/golden.h"

namespace tolvar::format {
namespace {

// The legend line every render begins with. The expected texts below are built on top of it.
const std::string first_line =
    "# tolvar compact v1 | '@type col...' header then TAB rows | '-'=empty | ','=list | tabs/newlines in text -> "
    "space\n";

// The column is always 1 here, which is why every expected `col` cell reads 1.
base::Symbol symbol(const std::string& name, base::SymbolKind kind, std::uint64_t line) {
  base::Symbol result;
  result.name = name;
  result.kind = kind;
  result.line = line;
  result.column = 1;
  return result;
}

// The rows of the section that `header` begins, split into cells.
std::vector<std::vector<std::string>> section_rows(const std::string& text, const std::string& header) {
  std::vector<std::vector<std::string>> rows;
  // The leading newline and the trailing TAB make the match a whole header name, so `@dock` does
  // not match `@docksvc`. An absent section yields no rows.
  std::size_t at = text.find("\n" + header + "\t");
  if (at == std::string::npos) return rows;
  // Skips past the header line itself.
  at = text.find('\n', at + 1) + 1;
  // Rows run until the next line that opens a section with `@`, or to the end of the text.
  while (at < text.size() && text[at] != '@') {
    const std::size_t end = text.find('\n', at);
    std::vector<std::string> cells;
    // The `min` with `end` makes the last cell stop at the newline. Adjacent TABs yield empty
    // cells, so a doubled TAB shows up as an extra cell.
    for (std::size_t cell = at; cell <= end;) {
      const std::size_t stop = std::min(text.find('\t', cell), end);
      cells.push_back(text.substr(cell, stop - cell));
      cell = stop + 1;
    }
    rows.push_back(std::move(cells));
    at = end + 1;
  }
  return rows;
}

// Each case becomes one symbol name, read back from the name column, `cells[2]`. Text that is
// empty or only white space, Unicode white space included, prints `-`. Each CR, LF or TAB becomes
// one space, so CR LF gives two spaces. The text is then trimmed. A literal `-` is printed
// unchanged.
TEST(CompactTest, CellsFlattenTrimAndMarkEmptiness) {
  struct Case {
    std::string text;
    std::string cell;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "-"},
      {" \t\r\n", "-"},
      {"\u3000\u00a0", "-"},                       // Unicode white space, not only ASCII
      {"  two\r\nlines ", "two  lines"},           // CR LF: two spaces
      {"a\tb", "a b"},
      {"\u2003edge\u2003", "edge"},
      {"-", "-"},
      {"caf\u00e9, \"q\" \\", "caf\u00e9, \"q\" \\"},  // nothing else is escaped
  };
  base::ScanResult scan;
  scan.root = "r";
  base::FileRecord listed;
  listed.path = "r/a.ts";
  // An empty import prints `-`, and ` c\t` is trimmed to `c`. The `a,b` item keeps its comma, so
  // the joined list reads `-,a,b,c`.
  listed.imports = {"", "a,b", " c\t"};
  // The duplicate `jsx:nav` appears once. Byte order puts `Z` (uppercase) before the lowercase
  // labels.
  listed.semantic_tags = {base::heuristic_tag("jsx:nav", "r"), base::heuristic_tag("jsx:main", "r"),
                          base::heuristic_tag("jsx:nav", "r"), base::heuristic_tag("Z", "r")};
  for (const Case& c : cases) listed.symbols.push_back(symbol(c.text, base::SymbolKind::Function, 1));
  base::FileRecord bare;
  bare.path = "r/b.ts";
  // The file with no imports or tags shows the empty marker `-` in those cells.
  scan.files = {listed, bare};
  const std::string text = render_compact(scan);

  const std::vector<std::vector<std::string>> symbols = section_rows(text, "@sym");
  // Symbol rows follow case order, so row i holds case i.
  ASSERT_EQ(symbols.size(), std::size(cases)) << text;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    ASSERT_EQ(symbols[i].size(), 8u);
    EXPECT_EQ(symbols[i][2], cases[i].cell);
  }
  // items are cells joined with ",", and a comma in one stays; tags are
  // their distinct labels in byte order
  const std::vector<std::vector<std::string>> files = section_rows(text, "@file");
  ASSERT_EQ(files.size(), 2u) << text;
  EXPECT_EQ(files[0], (std::vector<std::string>{"f0", "a.ts", "typescript", "0", "Z,jsx:main,jsx:nav", "-,a,b,c"}));
  EXPECT_EQ(files[1], (std::vector<std::string>{"f1", "b.ts", "typescript", "0", "-", "-"}));
}

// With nothing scanned, only the project section remains: zero counts and `-` for its empty
// framework list.
TEST(CompactTest, AnEmptyScanHasTheProjectRowOnly) {
  base::ScanResult scan;
  scan.root = ".";
  EXPECT_EQ(render_compact(scan), first_line +
                                      "@proj\troot\tfiles\tsyms\trefs\teps\tschemas\tcontainers\tframeworks\n"
                                      ".\t0\t0\t0\t0\t0\t0\t-\n");
}

// File ids count every file, the empty one included, so `c.ts` is `f2`. Symbol ids run across
// files as s0, s1, s2. The expected rows also show `Trait` and `Enum` printed as `other` and
// `Interface` as `iface`.
TEST(CompactTest, SectionsAppearOnlyWithRowsAndIdsRunAcrossFiles) {
  base::FileRecord first;
  first.path = "p/a.ts";
  first.symbols = {symbol("a", base::SymbolKind::Trait, 1), symbol("b", base::SymbolKind::Enum, 2)};
  base::FileRecord empty;
  empty.path = "p/b.ts";
  base::FileRecord third;
  third.path = "p/c.ts";
  third.symbols = {symbol("c", base::SymbolKind::Interface, 5)};
  // In `@ref`, a path under the root is printed relative to it, here `a.ts`; a path outside the
  // root is printed as given. The `to` cell holds the id of the symbol the reference belongs to.
  third.symbols[0].references = {{"p/a.ts", std::nullopt, 9}, {"elsewhere/x.ts", std::nullopt, 4}};

  base::ScanResult scan;
  scan.root = "p";
  scan.files = {empty};
  // files without symbols: no @sym and no @ref
  EXPECT_EQ(render_compact(scan).find("@sym"), std::string::npos);

  scan.files = {first, empty, third};
  const std::string text = render_compact(scan);
  const std::string expected_tail =
      "@sym\tid\tfid\tname\tkind\tline\tcol\tdoc\ttags\n"
      "s0\tf0\ta\tother\t1\t1\t-\t-\n"
      "s1\tf0\tb\tother\t2\t1\t-\t-\n"
      "s2\tf2\tc\tiface\t5\t1\t-\t-\n"
      "@ref\tfrom\tto\tline\n"
      "a.ts\ts2\t9\n"
      "elsewhere/x.ts\ts2\t4\n";
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);

  // symbols without references: no @ref
  scan.files.back().symbols[0].references.clear();
  EXPECT_EQ(render_compact(scan).find("@ref"), std::string::npos);
}

// Every container file gets a `d` id in `@dock`, compose files included. Each stage prints as its
// image, or as `image AS name` when it has a name. Service rows carry no id of their own. Their
// `dock` cell is `d2`, the compose file's index among all container files.
TEST(CompactTest, ServicesNameTheirComposeFileAmongAllContainerFiles) {
  base::ScanResult scan;
  scan.root = ".";
  base::ContainerFile dockerfile;
  dockerfile.path = "./a/Dockerfile";
  dockerfile.stages = {{"node:20", std::nullopt}, {"nginx", "web"}};
  base::ContainerFile bare;
  bare.path = "./b/Dockerfile";
  base::ContainerFile compose;
  compose.kind = base::ContainerKind::Compose;
  compose.path = "./compose.yml";
  base::ComposeService db;
  db.name = "db";
  db.image = "postgres";
  base::ComposeService api;
  api.name = "api";
  // The newline becomes one space next to the two spaces that follow it, which gives the three
  // spaces in `node   server.js`.
  api.command = "node\n  server.js";
  compose.services = {db, api};
  scan.docker = {dockerfile, bare, compose};
  const std::string text = render_compact(scan);
  const std::string expected_tail =
      "@dock\tid\tpath\tkind\tfrom\tports\tentrypoint\tcmd\tworkdir\tuser\tenv\targs\tvolumes\ttags\n"
      "d0\t./a/Dockerfile\tdockerfile\tnode:20,nginx AS web\t-\t-\t-\t-\t-\t-\t-\t-\t-\n"
      "d1\t./b/Dockerfile\tdockerfile\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\n"
      "d2\t./compose.yml\tcompose\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\n"
      "@docksvc\tdock\tname\timage\tbuild\tports\tcmd\tenv\tenv_file\tvolumes\tnetworks\tdepends_on\n"
      "d2\tdb\tpostgres\t-\t-\t-\t-\t-\t-\t-\t-\n"
      "d2\tapi\t-\t-\t-\tnode   server.js\t-\t-\t-\t-\t-\n";
  ASSERT_GE(text.size(), expected_tail.size());
  EXPECT_EQ(text.substr(text.size() - expected_tail.size()), expected_tail);
}

// Each manifest lists its framework tags in its own order (vue before astro). The `@proj` row
// instead lists distinct tags in byte order and counts the two schemas. Paths lose the root prefix
// and names are trimmed. In attributes, a true third field appends `!`, and a relation target
// prints as `rel:target`. Attributes are joined with `,`, and the leading space of ` title` is
// kept.
TEST(CompactTest, ManifestsKeepTheirOwnFrameworkOrderAndSchemasSpellTheirAttributes) {
  base::ScanResult scan;
  scan.root = ".";
  base::Manifest vue;
  vue.path = "./package.json";
  vue.dependencies = {"", "a,b"};
  vue.framework_tags = {base::heuristic_tag("framework-vue", "dep"), base::heuristic_tag("framework-astro", "dep")};
  base::Manifest composer;
  composer.kind = base::ManifestKind::PhpComposer;
  composer.path = "./composer.json";
  composer.name = " back office\t";
  composer.framework_tags = {base::heuristic_tag("framework-astro", "dep")};
  scan.manifests = {vue, composer};

  base::StrapiSchema article;
  article.kind = "collectionType";
  article.singular_name = "";
  article.display_name = "Blog\narticle";
  article.attributes = {{"author", "relation", true, "api::author.author"},
                        {" title", "string", false, std::nullopt},
                        {"body", "rich\ttext", true, std::nullopt}};
  base::StrapiSchema unnamed;
  unnamed.kind = "singleType";
  scan.strapi_schemas = {article, unnamed};

  EXPECT_EQ(render_compact(scan),
            first_line +
                "@proj\troot\tfiles\tsyms\trefs\teps\tschemas\tcontainers\tframeworks\n"
                ".\t0\t0\t0\t0\t2\t0\tframework-astro,framework-vue\n"
                "@man\tid\tpath\tkind\tname\tversion\tdeps\tscripts\tframeworks\n"
                "m0\tpackage.json\tnodepackage\t-\t-\t-,a,b\t-\tframework-vue,framework-astro\n"
                "m1\tcomposer.json\tphpcomposer\tback office\t-\t-\t-\tframework-astro\n"
                "@sch\tname\tdisplay\tkind\tattrs\n"
                "-\tBlog article\tcollectionType\tauthor=rel:api::author.author!, title=string,body=rich text!\n"
                "unnamed\t-\tsingleType\t-\n");
}

// First the whole render is compared with the stored golden text, then its TAB structure is
// checked line by line.
TEST(CompactTest, TheMachineFixtureGivesItsWholeText) {
  const std::string text = render_compact(testing::tagged_machine_scan());
  testing::expect_golden(text, "machine/context.txt");

  // a missing or doubled TAB would shift every later cell of its row; a
  // header has one TAB before each column name, a row one between cells
  std::size_t columns = 0;
  // Starts after the legend line, which is neither a header nor a row.
  std::size_t begin = text.find('\n') + 1;
  while (begin < text.size()) {
    const std::size_t end = text.find('\n', begin);
    const std::string line = text.substr(begin, end - begin);
    const auto tabs = static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t'));
    // A header has one TAB before each column name, so a row of those columns has one TAB fewer;
    // for `@sym`, 8 header TABs mean 7 per row.
    if (line.starts_with("@")) {
      columns = tabs - 1;
    } else {
      EXPECT_EQ(tabs, columns) << line;
    }
    begin = end + 1;
  }
}

}  // namespace
}  // namespace tolvar::format
