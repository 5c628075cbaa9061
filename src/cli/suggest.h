// The closest of a few known names to a word the user mistyped.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace tolvar::cli {

// The name most like `word`, when one is close enough to be what was meant
// ("scam" -> "scan", "nevr" -> "never", "SCAN" -> "scan"); none otherwise.
// Letter case does not count against a name; of equally close names the
// first one wins.
std::optional<std::string_view> closest_name(std::string_view word, std::span<const std::string_view> names);

}  // namespace tolvar::cli
