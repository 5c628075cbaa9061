#include "base/adapters/json_value.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// The library would skip a byte-order mark, and takes a NUL byte for the
// end of the input, accepting whatever follows it; no JSON text holds one,
// not even inside a string. A manifest that starts with a mark is not plain
// JSON either.
bool is_refused_up_front(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos ||
         exceeds_depth(text, max_json_depth);
}

// Builds what a pick asks for and only counts its way through the rest: the
// library hands over one token at a time and keeps nothing itself.
class PickingHandler {
 public:
  using json = nlohmann::json;

  explicit PickingHandler(std::span<const JsonPick> top) : next_(&value_), next_members_(top) {}

  json take() { return std::move(value_); }

  bool null() { return scalar(nullptr); }
  bool boolean(bool value) { return scalar(value); }
  bool number_integer(json::number_integer_t value) { return scalar(value); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(value); }
  bool string(json::string_t& value) { return scalar(std::move(value)); }
  bool binary(json::binary_t&) { return true; }  // only the binary formats have these

  bool start_object(std::size_t) {
    json* slot = take_slot();
    if (slot == nullptr) {
      ++passing_over_;
      return true;
    }
    *slot = json::object();
    open_.push_back(OpenObject{slot, next_members_});
    return true;
  }

  bool key(json::string_t& name) {
    if (passing_over_ > 0) return true;
    const OpenObject& object = open_.back();
    const auto pick = std::find_if(object.members.begin(), object.members.end(),
                                   [&name](const JsonPick& p) { return p.key == name; });
    if (pick == object.members.end()) return true;
    // made now, filled by the value that follows; a later member of the
    // same key fills it again
    next_ = &(*object.value)[std::move(name)];
    next_members_ = pick->members;
    return true;
  }

  bool end_object() {
    if (passing_over_ > 0) {
      --passing_over_;
    } else {
      open_.pop_back();
    }
    return true;
  }

  bool start_array(std::size_t) {
    // kept as an empty array when picked: its elements are never read
    if (json* slot = take_slot()) *slot = json::array();
    ++passing_over_;
    return true;
  }

  bool end_array() {
    --passing_over_;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  struct OpenObject {
    json* value = nullptr;
    std::span<const JsonPick> members;
  };

  // Where the value starting now goes; null when it is passed over.
  json* take_slot() { return std::exchange(next_, nullptr); }

  template <typename T>
  bool scalar(T&& value) {
    if (json* slot = take_slot()) *slot = std::forward<T>(value);
    return true;
  }

  json value_;
  json* next_ = nullptr;
  std::span<const JsonPick> next_members_;
  std::vector<OpenObject> open_;   // the picked objects not yet closed, innermost last
  std::size_t passing_over_ = 0;  // arrays and objects open inside one passed over or an array
};

}  // namespace

std::optional<nlohmann::json> parse_json_strict(std::string_view text) {
  if (is_refused_up_front(text)) return std::nullopt;
  try {
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<nlohmann::json> parse_json_strict_picked(std::string_view text, std::span<const JsonPick> members) {
  if (is_refused_up_front(text)) return std::nullopt;
  PickingHandler handler(members);
  try {
    if (!nlohmann::json::sax_parse(text, &handler, nlohmann::json::input_format_t::json, /*strict=*/true,
                                   /*ignore_comments=*/false)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return handler.take();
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
