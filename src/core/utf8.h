// UTF-8 validity checks and repair.
#pragma once

#include <string>
#include <string_view>

namespace tolvar::core {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view text);

}  // namespace tolvar::core
