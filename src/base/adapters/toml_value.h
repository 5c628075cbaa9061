// TOML parsing into the library's tables, bounded against hostile nesting.
#pragma once

#include <optional>
#include <string_view>

#include <toml++/toml.h>

namespace tolvar::base {

// The document's top table; none on any syntax error or when a dotted key or
// table header has more than 256 dots.
std::optional<toml::table> parse_toml(std::string_view text);

}  // namespace tolvar::base
