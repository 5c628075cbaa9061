/*
 * Checks resolve_references, which turns each file's pending uses into references on matching
 * symbols and then empties those uses. The table test fixes the binding rules on small hand-built
 * records. The crowded test demands that any thread count or run order gives exactly the
 * single-threaded result. The last test checks the same binding after a real scan of a temporary
 * project.
 */
#include "core/extract/resolve.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/work_pool.h"
#include "core/scanner/scanner.h"
#include "support/temp_project.h"

namespace tolvar::core {

namespace {

struct Def {
  const char* name;
  std::uint64_t line;
};

// A file's path, the definitions it holds and the uses it makes, each kept in the order given.
struct FileCase {
  const char* path;
  std::vector<Def> symbols;
  std::vector<base::SymbolUse> uses;
};

// Each symbol records its own file's path and starts with no references, so every reference seen
// afterwards was added by resolve_references.
std::vector<base::FileRecord> make_files(const std::vector<FileCase>& file_cases) {
  std::vector<base::FileRecord> files;
  for (const FileCase& file_case : file_cases) {
    base::FileRecord file;
    file.path = file_case.path;
    for (const Def& def : file_case.symbols) {
      base::Symbol symbol;
      symbol.name = def.name;
      symbol.line = def.line;
      symbol.file = file_case.path;
      file.symbols.push_back(symbol);
    }
    file.uses = file_case.uses;
    files.push_back(file);
  }
  return files;
}

// "path:symbol <- from:line" for every reference, in list order.
std::string describe_references(const std::vector<base::FileRecord>& files) {
  std::string out;
  for (const base::FileRecord& file : files) {
    for (const base::Symbol& symbol : file.symbols) {
      for (const base::Reference& reference : symbol.references) {
        // The definition's line is printed as well, so two definitions of one name in one file
        // stay apart, as get@2 and get@6 do below.
        out += file.path.string() + ":" + symbol.name + "@" + std::to_string(symbol.line) + " <- " +
               reference.from_file.string() + ":" + std::to_string(reference.line) + "\n";
      }
    }
  }
  return out;
}

base::SymbolUse call(const char* name, std::uint64_t line) { return base::SymbolUse{name, line, base::UseKind::Call}; }

}  // namespace

// Taken together, the cases say this. A use binds to definitions in its own file, skipping any
// definition on the use's own line. Otherwise it binds to every definition elsewhere, but only
// while the name has at most three definitions, counting the skipped one: a.js@4 plus three others
// makes four, so nothing binds. Use kind and repeated uses change nothing, and names must match
// case for case.
TEST(ResolveTest, BindsByTheRules) {
  struct Case {
    const char* name;
    std::vector<FileCase> files;
    const char* expected;
  };
  const Case cases[] = {
      {"a call on another line of its own file binds, on the definition's line not",
       {{"a.js", {{"f", 1}}, {call("f", 1), call("f", 3)}}},
       "a.js:f@1 <- a.js:3\n"},
      {"definitions in the using file win over other files",
       {{"a.js", {{"f", 1}}, {}}, {"b.js", {{"f", 2}}, {call("f", 7)}}, {"c.js", {{"f", 3}}, {}}},
       "b.js:f@2 <- b.js:7\n"},
      {"three definitions elsewhere all bind",
       {{"a.js", {{"f", 1}}, {}}, {"b.js", {{"f", 1}}, {}}, {"c.js", {{"f", 1}}, {}}, {"d.js", {}, {call("f", 4)}}},
       "a.js:f@1 <- d.js:4\nb.js:f@1 <- d.js:4\nc.js:f@1 <- d.js:4\n"},
      {"four definitions elsewhere bind nothing",
       {{"a.js", {{"f", 1}, {"f", 9}}, {}},
        {"b.js", {{"f", 1}}, {}},
        {"c.js", {{"f", 1}}, {}},
        {"d.js", {}, {call("f", 4)}}},
       ""},
      {"the use's own line counts towards the limit",
       {{"a.js", {{"f", 4}}, {call("f", 4)}},
        {"b.js", {{"f", 1}}, {}},
        {"c.js", {{"f", 1}}, {}},
        {"d.js", {{"f", 1}}, {}}},
       ""},
      {"and with two elsewhere those two bind",
       {{"a.js", {{"f", 4}}, {call("f", 4)}}, {"b.js", {{"f", 1}}, {}}, {"c.js", {{"f", 2}}, {}}},
       "b.js:f@1 <- a.js:4\nc.js:f@2 <- a.js:4\n"},
      {"every method of the name binds; nothing is merged",
       {{"a.php", {{"A", 1}, {"get", 2}, {"B", 5}, {"get", 6}}, {}},
        {"b.php", {}, {call("get", 3), call("get", 3), base::SymbolUse{"get", 8, base::UseKind::Construct}}}},
       "a.php:get@2 <- b.php:3\na.php:get@2 <- b.php:3\na.php:get@2 <- b.php:8\n"
       "a.php:get@6 <- b.php:3\na.php:get@6 <- b.php:3\na.php:get@6 <- b.php:8\n"},
      {"references follow file order, then use order",
       {{"a.js", {{"Button", 1}}, {}},
        {"b.js", {}, {base::SymbolUse{"Button", 9, base::UseKind::Component}}},
        {"c.js", {}, {call("Button", 2)}}},
       "a.js:Button@1 <- b.js:9\na.js:Button@1 <- c.js:2\n"},
      {"names match exactly", {{"a.js", {{"Store", 1}}, {}}, {"b.js", {}, {call("store", 1), call("Stor", 2)}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<base::FileRecord> files = make_files(c.files);
    resolve_references(files);
    EXPECT_EQ(describe_references(files), c.expected);
    for (const base::FileRecord& file : files) {
      // After resolving, no file keeps pending uses and from_symbol stays empty on every
      // reference.
      EXPECT_TRUE(file.uses.empty());
      for (const base::Symbol& symbol : file.symbols) {
        for (const base::Reference& reference : symbol.references) EXPECT_FALSE(reference.from_symbol);
      }
    }
  }
}

namespace {

// Many files using names that one to four files define, some used on the
// very line of a definition, one defined twice in each of its files.
std::vector<base::FileRecord> crowded_files() {
  std::vector<base::FileRecord> files(60);
  for (std::size_t f = 0; f < files.size(); ++f) files[f].path = "src/m" + std::to_string(100 + f) + ".ts";
  // Name n is defined in n % 4 + 1 files, at index (3n + 17k) % 60; for n = 1 these are files 3
  // and 20. The offsets 0, 17, 34 and 51 never collide, so a name's defining files are distinct.
  for (std::size_t n = 0; n < 12; ++n) {
    for (std::size_t k = 0; k < n % 4 + 1; ++k) {
      base::FileRecord& file = files[(n * 3 + k * 17) % files.size()];
      for (std::size_t twice = 0; twice < (n == 5 ? 2u : 1u); ++twice) {
        base::Symbol symbol;
        symbol.name = "name" + std::to_string(n);
        symbol.line = 10 * n + twice + 1;
        symbol.file = file.path;
        file.symbols.push_back(symbol);
      }
    }
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t u = 0; u < 25; ++u) {
      const std::size_t n = (f * 5 + u * 11) % 13;  // name12 is defined nowhere
      const std::uint64_t line = u % 4 == 0 ? 10 * n + 1 : 200 + u;
      files[f].uses.push_back(base::SymbolUse{"name" + std::to_string(n), line, base::UseKind::Call});
    }
  }
  return files;
}

}  // namespace

TEST(ResolveTest, SpreadOverThreadsBindsAsOneThread) {
  std::vector<base::FileRecord> alone = crowded_files();
  resolve_references(alone);
  // the fixture must bind uses from many files to names of several files
  std::size_t shared_symbols = 0;
  for (const base::FileRecord& file : alone) {
    for (const base::Symbol& symbol : file.symbols) {
      if (symbol.references.size() >= 2 && symbol.references.front().from_file != symbol.references.back().from_file) {
        ++shared_symbols;
      }
    }
  }
  ASSERT_GT(shared_symbols, 10u);

  // the runs in reverse, one after another: the order in which they run
  // must not matter
  const base::RunEach backwards = [](std::size_t count, const std::function<void(std::size_t)>& body) {
    for (std::size_t index = count; index-- > 0;) body(index);
  };
  // Every count, including 1000, far more than the sixty files, must give records equal to the
  // single-threaded ones, references and emptied uses alike.
  for (const std::size_t threads : {1u, 2u, 3u, 16u, 1000u}) {
    SCOPED_TRACE(threads);
    std::vector<base::FileRecord> files = crowded_files();
    resolve_references(files, threads, backwards);
    EXPECT_EQ(describe_references(files), describe_references(alone));
    EXPECT_TRUE(files == alone);
  }
  for (const std::size_t workers : {2u, 8u}) {
    SCOPED_TRACE(workers);
    base::WorkPool pool(workers);
    std::vector<base::FileRecord> files = crowded_files();
    // The pool's body gets a second size_t, which is dropped here so the pool fits the RunEach
    // shape.
    resolve_references(files, pool.size(), [&pool](std::size_t count, const std::function<void(std::size_t)>& body) {
      pool.run_each(count, [&body](std::size_t index, std::size_t) { body(index); });
    });
    EXPECT_EQ(describe_references(files), describe_references(alone));
    EXPECT_TRUE(files == alone);
  }
}

TEST(ResolveTest, ScanBindsUsesAcrossLanguageFeatures) {
  testing::TempProject project({
      {"src/Button.jsx", "export function Button() {}\n"},
      {"src/store.ts", "export class Store {}\n"},
      {"src/app.jsx",
       "import { Button } from './Button';\n"
       "const s = new Store();\n"
       "export const App = () => <UI.Button />;\n"},
  });
  Scanner scanner;
  // References are already present after scan_project. As the expectations show, index 0 holds
  // Button.jsx's record and index 2 holds store.ts's.
  base::Result<base::ScanResult, core::ScanError> result = scan_project(scanner, project.root());
  ASSERT_TRUE(result);
  ASSERT_EQ(result->files.size(), 3u);
  const std::filesystem::path app = project.path("src/app.jsx");
  EXPECT_EQ(result->files[0].symbols.at(0).references, (std::vector<base::Reference>{{app, std::nullopt, 3}}));
  EXPECT_EQ(result->files[2].symbols.at(0).references, (std::vector<base::Reference>{{app, std::nullopt, 2}}));
  for (const base::FileRecord& file : result->files) EXPECT_TRUE(file.uses.empty());
}

}  // namespace tolvar::core
