// Checks that every enumerator has a name of its own, which looks up as the
// same enumerator in the table names are read through.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "base/enum_names.h"

namespace tolvar::testing {

template <typename Enum>
void expect_names_round_trip() {
  constexpr std::size_t count = base::enumerator_count<Enum>();
  ASSERT_GT(count, 0u);
  const auto names = base::enum_value_names<Enum, count>();
  for (std::size_t i = 0; i < count; ++i) {
    const Enum value = static_cast<Enum>(i);
    SCOPED_TRACE(std::string(to_string(value)));
    EXPECT_FALSE(to_string(value).empty());
    EXPECT_EQ(base::find_enum_name<Enum>(names, to_string(value)), value);
  }
}

}  // namespace tolvar::testing
