// Whole numbers written into a document being built, without a temporary
// string per number.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

namespace tolvar::format {

// Appends the decimal digits of `value` to `out`.
inline void append_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace tolvar::format
