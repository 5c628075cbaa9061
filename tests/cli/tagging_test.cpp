/*
 * Checks ScanTagging, which loads dictionaries from a directory and hands out a hook that tags one
 * file record per call, given the index of the calling worker. Tagging a synthetic scan with 1, 3
 * and 8 workers in a WorkPool must give the same records as a single DictionaryMatcher over all
 * files. finish then reports whether the whole tagging succeeded.
 */
#include "cli/tagging.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/warn.h"
#include "base/work_pool.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "support/tag_files.h"
#include "support/temp_project.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// Files spread over directories whose names, file names, imports and
// symbols hit the built-in dictionaries.
base::ScanResult many_files() {
  const char* const directories[] = {"app/api/users", "src/components", "routes", "app/Http/Controllers", "src"};
  const char* const names[] = {"route.ts", "Header.tsx", "web.php", "UserController.php", "index.ts", "page.tsx"};
  const char* const imports[] = {"react", "next/navigation", "express", "Illuminate\\Support\\Facades\\Route", "zod"};
  const char* const symbols[] = {"useAuth", "Header", "handle_request", "MainNavbar", "UserController"};
  base::ScanResult scan;
  for (int i = 0; i < 300; ++i) {
    base::FileRecord file;
    // The directory changes every 7 files and the name with every file: for i = 8, (8 / 7) % 5 = 1
    // gives src/components and 8 % 6 = 2 gives web.php.
    file.path = fs::path("/p") / directories[(i / 7) % 5] / names[i % 6];
    // Each file gets two imports two places apart: for i = 4 these are imports[4] (zod) and
    // imports[1] (next/navigation).
    file.imports = {imports[i % 5], imports[(i + 2) % 5]};
    base::Symbol symbol;
    symbol.name = symbols[i % 5];
    symbol.file = file.path;
    file.symbols.push_back(symbol);
    scan.files.push_back(file);
  }
  return scan;
}

}  // namespace

TEST(TaggingTest, WorkersTagAsOneMatcherDoesAlone) {
  // A directory that does not exist is expected to load as the built-in set, as the ASSERT below
  // checks.
  const fs::path none = fs::path("no-such-dictionary-directory");
  base::ScanResult alone = many_files();
  base::Result<dict::DictionarySet> built_in = dict::load_dictionaries(none);
  ASSERT_TRUE(built_in);
  testing::tag_files(dict::DictionaryMatcher(std::move(*built_in)), alone);
  std::size_t tags = 0;
  for (const base::FileRecord& file : alone.files) tags += file.semantic_tags.size();
  // More than one tag per file on average, so the comparison with the worker runs below has
  // something to compare.
  ASSERT_GT(tags, 300u);

  for (const std::size_t workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    ScanTagging tagging(none, workers);
    const core::RecordHook hook = tagging.hook();
    ASSERT_TRUE(hook);
    base::ScanResult shared = many_files();
    base::WorkPool pool(workers);
    // Each file index reaches the hook once, together with the index of the worker running it.
    pool.run_each(shared.files.size(), [&](std::size_t file, std::size_t worker) { hook(shared.files[file], worker); });
    // The Warn discards its messages; only finish's result matters here.
    EXPECT_TRUE(tagging.finish(base::Warn([](std::string_view) {})));
    // The records tagged by the workers must equal those from the lone matcher, whatever the
    // worker count.
    EXPECT_TRUE(shared == alone);
  }
}

TEST(TaggingTest, ABrokenDictionaryTagsNothingAndFailsAtTheEnd) {
  testing::TempProject project({{"dicts/bad.yaml", "name: bad\nentries: 3\n"}});
  ScanTagging tagging(project.path("dicts"), 2);
  // A dictionary the loader rejects leaves the hook empty, so nothing is tagged, and the failure
  // shows only in finish's result.
  EXPECT_FALSE(tagging.hook());
  EXPECT_FALSE(tagging.finish(base::Warn([](std::string_view) {})));
}

}  // namespace tolvar::cli
