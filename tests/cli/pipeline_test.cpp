/*
 * Checks that scan_and_tag gives the same ScanResult as scanning and then tagging with
 * dictionaries as two separate steps, for any number of workers in the pool. The second test fixes
 * how warnings and failures combine. The scan's skip lines reach the warning callback first, a
 * failed scan is reported instead of a broken dictionary, and a dictionary that fails to load
 * comes back as a base::Error whose outermost context names the dictionary directory.
 */
#include "cli/pipeline.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/path_text.h"
#include "cli/tagging.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "support/tag_files.h"
#include "support/temp_project.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

// Files whose directories, names, imports and symbols hit the built-in
// dictionaries, parsed by several workers in no fixed order.
TEST(PipelineTest, TagsAsTaggingAfterTheScanDoes) {
  testing::TempProject project({
      {"app/api/users/route.ts",
       "import { NextResponse } from 'next/server';\nexport async function GET() { return NextResponse.json([]); }\n"},
      {"app/api/posts/route.ts", "export async function POST() {}\n"},
      {"src/components/Header.tsx",
       "import React from 'react';\nexport function Header() { return <nav />; }\nexport function useAuth() {}\n"},
      {"src/components/MainNavbar.jsx", "export function MainNavbar() { return <Header />; }\n"},
      {"src/index.ts", "import express from 'express';\nimport { z } from 'zod';\nexport const app = express();\n"},
      {"routes/web.php", "<?php\nuse Illuminate\\Support\\Facades\\Route;\nRoute::get('/', fn() => view('home'));\n"},
      {"app/Http/Controllers/UserController.php", "<?php\nclass UserController { public function index() {} }\n"},
      {"app/models.py", "from django.db import models\nclass Post(models.Model):\n    pass\n"},
  });
  // The same directory, which is not in the project, goes to load_dictionaries here and to
  // scan_and_tag below, so both sides tag from the same dictionary set.
  const fs::path built_in = project.path("no-dictionaries");
  core::Scanner scanner;
  base::Result<base::ScanResult, core::ScanError> expected = core::scan_project(scanner, project.root());
  ASSERT_TRUE(expected);
  base::Result<dict::DictionarySet> dictionaries = dict::load_dictionaries(built_in);
  ASSERT_TRUE(dictionaries);
  testing::tag_files(dict::DictionaryMatcher(std::move(*dictionaries)), *expected);
  std::size_t tags = 0;
  for (const base::FileRecord& file : expected->files) {
    tags += file.semantic_tags.size();
    for (const base::Symbol& symbol : file.symbols) tags += symbol.semantic_tags.size();
  }
  // Requiring more than ten tags keeps the comparison below from passing trivially with no tags on
  // either side.
  ASSERT_GT(tags, 10u);

  // With 1, 3 and 8 workers the files are parsed in different orders, yet each result must compare
  // equal to the two-step result.
  for (const std::size_t workers : {1u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    const auto pool = std::make_shared<base::WorkPool>(workers);
    base::Result<base::ScanResult, PipelineError> tagged = scan_and_tag(project.root(), {}, pool, built_in);
    ASSERT_TRUE(tagged);
    EXPECT_TRUE(*tagged == *expected);
  }
}

TEST(PipelineTest, TheScansWarningsComeFirstAndItsFailureWins) {
  testing::TempProject project({
      {"bad.ts", "const s = '\xff';\n"},
      {"good.ts", "let a = 1;\n"},
      {"broken/bad.yaml", "name: bad\nentries: 3\n"},
      {"working/good.yaml", "name: good\nentries:\n  - {pattern: good.ts, match: filename, tag: seen}\n"},
  });
  const std::string bad = project.path("bad.ts").string();
  // The path appears twice: once as the skipped file and once inside the io error's own message.
  const std::string skip = "tolvar: skip " + bad + ": io error at " + bad + ": stream did not contain valid UTF-8";
  enum class Outcome { Tagged, ScanFails, LoadingFails };
  struct Case {
    const char* name;
    fs::path root;
    std::vector<std::string> includes;
    const char* dictionaries;
    Outcome outcome;
    std::vector<std::string> warnings;
  };
  // broken/bad.yaml gives entries as a number rather than a list, while working/good.yaml tags
  // good.ts by file name with "seen". The missing root and the unclosed bracket in "src/[ab" both
  // fail the scan, and then no warning line arrives.
  const Case cases[] = {
      {"a good dictionary tags after the scan's warnings", project.root(), {}, "working", Outcome::Tagged, {skip}},
      {"a broken dictionary fails after the scan's warnings", project.root(), {}, "broken", Outcome::LoadingFails,
       {skip}},
      {"a walk that fails wins over a broken dictionary", project.path("missing"), {}, "broken", Outcome::ScanFails,
       {}},
      {"and so does a bad include pattern", project.root(), {"src/[ab"}, "broken", Outcome::ScanFails, {}},
  };
  for (const Case& c : cases) {
    for (const std::size_t workers : {1u, 4u}) {
      SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
      std::vector<std::string> warnings;
      core::ScanOptions options;
      options.includes = c.includes;
      base::Result<base::ScanResult, PipelineError> scanned =
          scan_and_tag(c.root, options, std::make_shared<base::WorkPool>(workers), project.path(c.dictionaries),
                       [&](std::string_view line) { warnings.emplace_back(line); });
      EXPECT_EQ(warnings, c.warnings);
      switch (c.outcome) {
        case Outcome::Tagged:
          ASSERT_TRUE(scanned);
          // bad.ts is skipped for its invalid UTF-8 and no YAML file is recorded, so the only file
          // is good.ts.
          ASSERT_EQ(scanned->files.size(), 1u);
          ASSERT_EQ(scanned->files[0].semantic_tags.size(), 1u);
          EXPECT_EQ(scanned->files[0].semantic_tags[0].label, "seen");
          break;
        case Outcome::ScanFails:
          ASSERT_FALSE(scanned);
          EXPECT_TRUE(std::holds_alternative<core::ScanError>(scanned.error()));
          break;
        case Outcome::LoadingFails:
          ASSERT_FALSE(scanned);
          // A failed dictionary load is carried as the base::Error alternative of PipelineError,
          // separate from core::ScanError.
          ASSERT_TRUE(std::holds_alternative<base::Error>(scanned.error()));
          EXPECT_EQ(base::outermost(std::get<base::Error>(scanned.error())),
                    "loading dictionaries from " + base::path_display(project.path("broken")));
          break;
      }
    }
  }
}

}  // namespace tolvar::cli
