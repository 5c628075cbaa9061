#include "dict/dictionary.h"

#include <string>

#include <gtest/gtest.h>

#include "base/enum_names.h"
#include "support/enum_round_trip.h"

namespace tolvar::dict {
namespace {

TEST(DictionaryTest, EnumerationNamesRoundTrip) {
  testing::expect_names_round_trip<MatchKind>(parse_match_kind);
  testing::expect_names_round_trip<PatternKind>(parse_pattern_kind);
  EXPECT_EQ(parse_match_kind("path_segment"), std::nullopt);
}

}  // namespace
}  // namespace tolvar::dict
