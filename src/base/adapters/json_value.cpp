#include "base/adapters/json_value.h"

namespace tolvar::base {

namespace {

// The parser itself does not limit nesting, and values built from very deep
// documents are costly to copy or compare, so hostile files are refused up
// front. Only brackets outside strings count.
bool exceeds_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<nlohmann::json> parse_json_strict(std::string_view text) {
  return parse_json_strict_shallow(text, max_json_depth);
}

std::optional<nlohmann::json> parse_json_strict_shallow(std::string_view text, std::size_t depth) {
  // The library would skip a byte-order mark; a manifest that starts with one
  // is not plain JSON and is refused.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  // The library takes a NUL byte for the end of the input and would accept
  // whatever follows it; no JSON text holds one, not even inside a string.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (exceeds_depth(text, max_json_depth)) return std::nullopt;
  // the library counts, for each value, the arrays and objects around it;
  // what it is told not to keep it still reads, but never builds
  nlohmann::json::parser_callback_t keep = nullptr;
  if (depth < max_json_depth) {
    keep = [depth](int level, nlohmann::json::parse_event_t, nlohmann::json&) {
      return static_cast<std::size_t>(level) <= depth;
    };
  }
  try {
    return nlohmann::json::parse(text, keep, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  if (found == value.end()) return nullptr;
  return &*found;
}

std::optional<std::string> string_member(const nlohmann::json& value, std::string_view key) {
  const nlohmann::json* member = find_member(value, key);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->get_ref<const std::string&>();
}

std::string dump_json_compact(const nlohmann::json& value) {
  // with replacement the library has nothing left to throw for
  return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvar::base
