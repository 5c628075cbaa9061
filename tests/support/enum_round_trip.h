// Checks that every enumerator's name reads back as the same enumerator.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "base/enum_names.h"

namespace tolvar::testing {

template <typename Enum, typename Parse>
void expect_names_round_trip(Parse parse) {
  constexpr std::size_t count = base::enumerator_count<Enum>();
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    const Enum value = static_cast<Enum>(i);
    SCOPED_TRACE(std::string(to_string(value)));
    EXPECT_FALSE(to_string(value).empty());
    EXPECT_EQ(parse(to_string(value)), value);
  }
}

}  // namespace tolvar::testing
