/*
 * Reads node text out of the source buffer by byte range, giving an empty slice when the bytes are
 * not valid UTF-8, and recognises identifiers and string literals across the grammars' node kinds.
 */
#include "core/syntax/nodes.h"

#include <algorithm>

#include "base/utf8.h"

namespace tolvar::core {

namespace {

// The bytes [start, end) of `source`; empty when they are not valid UTF-8.
std::string_view source_slice(std::uint32_t start_byte, std::uint32_t end_byte, std::string_view source) {
  // Clamping keeps the slice inside the source with end never before start: start 10 and end 5
  // over 8 bytes give start 8 and end 8, an empty slice.
  const std::size_t start = std::min<std::size_t>(start_byte, source.size());
  const std::size_t end = std::clamp<std::size_t>(end_byte, start, source.size());
  const std::string_view text = source.substr(start, end - start);
  return base::is_valid_utf8(text) ? text : std::string_view{};
}

}  // namespace

std::string_view node_text(TSNode node, std::string_view source) {
  return source_slice(ts_node_start_byte(node), ts_node_end_byte(node), source);
}

std::optional<std::string> name_field_text(TSNode node, std::string_view source, TSFieldId name_field) {
  const TSNode name = ts_node_child_by_field_id(node, name_field);
  if (ts_node_is_null(name)) return std::nullopt;
  return std::string(node_text(name, source));
}

bool is_identifier(TSNode node) { return std::string_view(ts_node_type(node)) == "identifier"; }

std::optional<std::string> callee_name(TSNode node, std::string_view source) {
  if (!is_identifier(node)) return std::nullopt;
  return std::string(node_text(node, source));
}

std::string_view strip_edge_chars(std::string_view text, std::string_view chars) {
  const std::size_t start = text.find_first_not_of(chars);
  // Text made only of the chars, such as '' stripped of quotes, becomes empty.
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(chars) - start + 1);
}

std::optional<std::string> string_literal_text(TSNode node, std::string_view source) {
  const std::string_view kind = ts_node_type(node);
  // A template string keeps its substitutions as written: `a${b}` gives a${b}.
  if (kind == "template_string") return std::string(strip_edge_chars(node_text(node, source), "`"));
  if (kind != "string" && kind != "encapsed_string") return std::nullopt;
  const std::uint32_t count = ts_node_child_count(node);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSNode child = ts_node_child(node, i);
    const std::string_view child_kind = ts_node_type(child);
    // Only the first fragment is returned, so a literal with an escape sequence between two
    // fragments yields the text before the escape.
    if (child_kind == "string_fragment" || child_kind == "string_content") {
      return std::string(node_text(child, source));
    }
  }
  // A Python literal's delimiters are nodes of their own that carry its
  // prefix, so r'' is empty too rather than "r", and f"{x}" is "{x}"
  if (count >= 2) {
    const TSNode opening = ts_node_child(node, 0);
    const TSNode closing = ts_node_child(node, count - 1);
    if (std::string_view(ts_node_type(opening)) == "string_start" &&
        std::string_view(ts_node_type(closing)) == "string_end") {
      return std::string(source_slice(ts_node_end_byte(opening), ts_node_start_byte(closing), source));
    }
  }
  // Falls back to stripping quotes at both ends, which also covers a literal with no fragment
  // child, such as an empty "" that yields an empty string.
  return std::string(strip_edge_chars(node_text(node, source), "'\""));
}

}  // namespace tolvar::core
