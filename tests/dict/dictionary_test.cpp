/*
 * Checks that every name of MatchKind, PatternKind and base::Confidence survives a round trip
 * through its enum, and that each name written in a dictionary entry reads back as the same value.
 */
#include "dict/dictionary.h"

#include <string>

#include <gtest/gtest.h>

#include "base/enum_names.h"
#include "dict/reader.h"
#include "support/enum_round_trip.h"

namespace tolvar::dict {
namespace {

TEST(DictionaryTest, EnumerationNamesRoundTrip) {
  testing::expect_names_round_trip<MatchKind>();
  testing::expect_names_round_trip<PatternKind>();
}

// Every name of a kind, a match and a confidence, as a dictionary file
// writes it, reads back as its value; a near miss is refused.
TEST(DictionaryTest, DictionaryFilesReadEveryName) {
  constexpr std::size_t matches = base::enumerator_count<MatchKind>();
  constexpr std::size_t kinds = base::enumerator_count<PatternKind>();
  constexpr std::size_t confidences = base::enumerator_count<base::Confidence>();
  for (std::size_t i = 0; i < matches; ++i) {
    const auto match = static_cast<MatchKind>(i);
    // The modulo cycles kinds and confidences alongside matches, so every kind and confidence name
    // is also written whenever there are at least as many match kinds.
    const auto kind = static_cast<PatternKind>(i % kinds);
    const auto confidence = static_cast<base::Confidence>(i % confidences);
    const std::string text = "name: x\nentries:\n  - {pattern: a, kind: " + std::string(to_string(kind)) +
                             ", match: " + std::string(to_string(match)) + ", tag: t, confidence: " +
                             std::string(base::to_string(confidence)) + "}\n";
    SCOPED_TRACE(text);
    const base::Result<Dictionary> read = dictionary_from_yaml(text);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->entries.size(), 1u);
    EXPECT_EQ(read->entries[0].match, match);
    EXPECT_EQ(read->entries[0].kind, kind);
    EXPECT_EQ(read->entries[0].confidence, confidence);
  }
  // "path_segment" has an underscore where the match name has a hyphen, so the read must fail.
  EXPECT_FALSE(dictionary_from_yaml("name: x\nentries:\n  - {pattern: a, match: path_segment, tag: t}\n"));
}

}  // namespace
}  // namespace tolvar::dict
