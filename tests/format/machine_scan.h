// The scan behind the machine formats' golden files: the fixture project
// tests/fixtures/machine, tagged by the built-in dictionaries, its root given
// with a trailing separator.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "base/model.h"
#include "dict/builtin.h"
#include "dict/loader.h"
#include "dict/matcher.h"
#include "format/fixture_scan.h"
#include "support/tag_files.h"

namespace tolvar::testing {

inline base::ScanResult tagged_machine_scan() {
  base::ScanResult scan = scan_fixture("machine/");
  std::string warnings;
  dict::DictionarySet set = dict::load_embedded_dictionaries(
      dict::builtin_dictionaries(), [&warnings](std::string_view line) { warnings += line; });
  EXPECT_EQ(warnings, "");
  tag_files(dict::DictionaryMatcher(std::move(set)), scan);
  return scan;
}

}  // namespace tolvar::testing
