// Strict JSON parsing into generic values, and the lookups the manifest and
// schema readers share.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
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

// A member of an object that a reader uses, with the members it uses of
// that member's own value when this is an object.
struct JsonPick {
  std::string_view key;
  std::span<const JsonPick> members = {};
};

// The same check of the whole text, but only what `members` picks is built:
// the top value, and when it is an object, its members named in `members`,
// each with the members its own entry picks, and so on down. Every other
// member is passed over, and every array reads as empty. Of a repeated key
// the last member counts. For large texts most of which is never read: the
// cost is one pass over the text, and memory for what is picked only.
std::optional<nlohmann::json> parse_json_strict_picked(std::string_view text, std::span<const JsonPick> members);

// The member `key` of `value` when `value` is an object holding it; null
// otherwise.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key);

// The member `key` of `value` when it is a JSON string; none otherwise.
std::optional<std::string> string_member(const nlohmann::json& value, std::string_view key);

// The value as compact JSON text (no whitespace between tokens, object keys
// in byte order); strings that are not UTF-8 get U+FFFD in place of bad bytes.
std::string dump_json_compact(const nlohmann::json& value);

}  // namespace tolvar::base
