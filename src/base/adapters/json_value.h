// Strict JSON parsing into generic values, and the lookups the manifest and
// schema readers share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvar::base {

// Arrays and objects nested deeper than this are refused before parsing.
constexpr std::size_t max_json_depth = 512;

// Exactly one JSON value with only blanks, tabs, line feeds and carriage
// returns around it. None on any syntax error, a leading byte-order mark,
// comments, trailing text, or nesting deeper than max_json_depth.
std::optional<nlohmann::json> parse_json_strict(std::string_view text);

// The same check of the whole text, but only values at most `depth`
// arrays or objects deep are built (the top value is 0 deep): an array or
// object `depth` deep reads as empty. For large texts whose deeper parts are
// never read, which would cost many times their size as values.
std::optional<nlohmann::json> parse_json_strict_shallow(std::string_view text, std::size_t depth);

// The member `key` of `value` when `value` is an object holding it; null
// otherwise.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

// The member `key` of `value` when it is a JSON string; none otherwise.
std::optional<std::string> string_member(const nlohmann::json& value, std::string_view key);

// The value as compact JSON text (no whitespace between tokens, object keys
// in byte order); strings that are not UTF-8 get U+FFFD in place of bad bytes.
std::string dump_json_compact(const nlohmann::json& value);

}  // namespace tolvar::base
