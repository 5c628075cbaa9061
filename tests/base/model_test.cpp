/*
 * Checks the model's shared types. Each enumeration's name table must round-trip through the
 * support helper. SharedPath copies share one stored path yet compare by value, and the table
 * helpers catch a table missing an enumerator and match names exactly.
 */
#include "base/model.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "base/enum_names.h"
#include "support/enum_round_trip.h"

namespace tolvar::base {
namespace {

TEST(ModelTest, EnumerationNamesRoundTrip) {
  testing::expect_names_round_trip<Language>();
  testing::expect_names_round_trip<SymbolKind>();
  testing::expect_names_round_trip<HttpMethod>();
  testing::expect_names_round_trip<EndpointSource>();
  testing::expect_names_round_trip<ManifestKind>();
  testing::expect_names_round_trip<ContainerKind>();
  testing::expect_names_round_trip<Confidence>();
  testing::expect_names_round_trip<UseKind>();
}

TEST(ModelTest, SharedPathCopiesShareOnePathAndCompareByValue) {
  const std::filesystem::path path = "src/app/page.tsx";
  SharedPath made = path;
  const SharedPath copied = made;  // from a non-const one too
  SharedPath assigned;
  assigned = copied;
  // Equal addresses show that copying and assigning share the stored path rather than duplicating
  // it.
  EXPECT_EQ(&copied.get(), &made.get());
  EXPECT_EQ(&assigned.get(), &made.get());
  EXPECT_EQ(made.native(), path.native());

  EXPECT_TRUE(SharedPath("src/app/page.tsx") == made);
  EXPECT_FALSE(SharedPath("src/app/other.tsx") == made);
  // A default SharedPath holds an empty path and equals one made from "".
  EXPECT_TRUE(SharedPath() == SharedPath(""));
  EXPECT_TRUE(SharedPath().get().empty());
  const Reference reference{"src/a.ts", std::nullopt, 3};
  // A Reference built from a string equals one built from a path, so its path field compares by
  // value.
  EXPECT_TRUE(reference == (Reference{std::filesystem::path("src/a.ts"), std::nullopt, 3}));
}

enum class Sample { First, Second, Third };

TEST(ModelTest, ATableMissingAnEnumeratorIsCaught) {
  constexpr std::array<std::string_view, 2> too_few = {"first", "second"};
  constexpr std::array<std::string_view, 3> complete = {"first", "second", "third"};
  // Two names for three enumerators fail the static_assert check, so a short table is caught while
  // the program is built.
  static_assert(!names_every_enumerator<Sample>(too_few));
  static_assert(names_every_enumerator<Sample>(complete));
  EXPECT_EQ(find_enum_name<Sample>(complete, "third"), Sample::Third);
  // The lookup is case-sensitive, and the position of the name in the table gives the enumerator,
  // e.g. "third" at index 2 gives Third.
  EXPECT_EQ(find_enum_name<Sample>(complete, "Third"), std::nullopt);
}

}  // namespace
}  // namespace tolvar::base
