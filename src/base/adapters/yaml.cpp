/*
 * Reads YAML text into YamlNode trees by pulling libyaml events one at a time into a
 * StreamBuilder, which keeps open collections on its own stack, types plain scalars by the YAML
 * 1.2 core schema and hangs each finished node into its parent. Anchored nodes are kept per
 * document so that an alias attaches a full copy, and merge keys are applied as a mapping closes.
 * Every finished node and copy is charged against the node limit, and nesting is checked against
 * the depth limit.
 */
#include "base/adapters/yaml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_set>

#include <yaml.h>

namespace tolvar::base {

namespace {

// A plain scalar carrying this tag, or the bare "!" tag, keeps kind String; any other tag still
// lets it be typed.
constexpr std::string_view str_tag = "tag:yaml.org,2002:str";
constexpr std::string_view merge_tag = "tag:yaml.org,2002:merge";

std::string position(const yaml_mark_t& mark) {
  return " at line " + std::to_string(mark.line + 1) + " column " + std::to_string(mark.column + 1);
}

YamlMark to_mark(const yaml_mark_t& mark) { return YamlMark{mark.line + 1, mark.column + 1}; }

// Joins the parser's problem and its position with the context it arose in and that context's
// position, when libyaml gives one.
std::string parser_message(const yaml_parser_t& parser) {
  std::string message = parser.problem != nullptr ? parser.problem : "unknown YAML error";
  if (parser.error == YAML_READER_ERROR) {
    // the reader knows only a byte offset, not a line
    return message + " at byte " + std::to_string(parser.problem_offset);
  }
  if (parser.error == YAML_MEMORY_ERROR) return "out of memory while parsing YAML";
  message += position(parser.problem_mark);
  if (parser.context != nullptr) message += std::string(", ") + parser.context + position(parser.context_mark);
  return message;
}

// False on empty text, so a lone sign such as "-" or "+" is never read as an integer.
bool all_of(std::string_view text, bool (*is_digit)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}
bool is_decimal(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_decimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// None on overflow of 64 bits or on any byte left unread; "18446744073709551616", which is 2^64,
// gives none.
std::optional<std::uint64_t> parse_unsigned(std::string_view digits, int base) {
  std::uint64_t value = 0;
  const std::from_chars_result parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_core_float(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  std::size_t whole = 0;
  while (at < text.size() && is_decimal(text[at])) ++at, ++whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && is_decimal(text[at])) ++at, ++fraction;
  }
  // Rejects a mantissa without digits: "." and "e5" are not floats, while "1." and ".5" are.
  if (whole == 0 && fraction == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::size_t exponent = 0;
    while (at < text.size() && is_decimal(text[at])) ++at, ++exponent;
    if (exponent == 0) return false;
  }
  return at == text.size();
}

// Whether an out-of-range float literal (unsigned, well-formed) is too large
// rather than too small: its decimal order of magnitude decides.
bool overflows(std::string_view text) {
  // The decimal order is the exponent plus the mantissa's digits from its first nonzero one up to
  // the point, or minus the zeros after the point. "12.5e400" gives 400 + 2 = 402, too large;
  // "0.00012e-400" gives -400 - 3 = -403, too small.
  const std::size_t exponent_at = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, exponent_at);
  long long order = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view exponent = text.substr(exponent_at + 1);
    const bool minus = !exponent.empty() && exponent[0] == '-';
    if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
    // beyond any double either way; clamped so the sum below cannot overflow
    std::uint64_t magnitude = parse_unsigned(exponent, 10).value_or(100000);
    magnitude = std::min<std::uint64_t>(magnitude, 100000);
    order = minus ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  order += first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
  return order > 0;
}

void set_float(YamlNode& node, double value) {
  node.kind = YamlKind::Float;
  node.float_value = value;
}

// Types a plain scalar by the YAML 1.2 core schema; leaves String otherwise.
void type_plain_scalar(YamlNode& node) {
  // Checks run in order null, bool, prefixed octal or hex, decimal integer, infinity, NaN, float;
  // the first that matches sets the kind, and text matching none stays String.
  const std::string_view text = node.text;
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") {
    node.kind = YamlKind::Null;
    return;
  }
  if (text == "true" || text == "True" || text == "TRUE" || text == "false" || text == "False" || text == "FALSE") {
    node.kind = YamlKind::Bool;
    node.bool_value = text[0] == 't' || text[0] == 'T';
    return;
  }
  // A "0o" or "0x" prefix decides here: "0xff" gives 255, while bad digits or more than 64 bits,
  // as in "0x1g", leave a String and never reach the float checks.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'x')) {
    const std::string_view digits = text.substr(2);
    const bool hex = text[1] == 'x';
    if (all_of(digits, hex ? is_hex : is_octal)) {
      if (const std::optional<std::uint64_t> value = parse_unsigned(digits, hex ? 16 : 8)) {
        node.kind = YamlKind::UnsignedInt;
        node.unsigned_value = *value;
      }
    }
    return;
  }
  const bool negative = text[0] == '-';
  const std::string_view unsigned_text = (text[0] == '-' || text[0] == '+') ? text.substr(1) : text;
  if (all_of(unsigned_text, is_decimal)) {
    const std::optional<std::uint64_t> value = parse_unsigned(unsigned_text, 10);
    // "-0" and "+0" both give UnsignedInt 0, and "+7" gives 7.
    if (value && (!negative || *value == 0)) {
      node.kind = YamlKind::UnsignedInt;
      node.unsigned_value = *value;
      return;
    }
    if (value && *value <= std::uint64_t{1} << 63) {
      node.kind = YamlKind::NegativeInt;
      // 2^63 cannot be negated as an int64, so "-9223372036854775808" is set to INT64_MIN
      // directly.
      node.negative_value = *value == std::uint64_t{1} << 63 ? INT64_MIN : -static_cast<std::int64_t>(*value);
      return;
    }
    // too large for 64 bits: still a number, so read it as floating point
  }
  // Checked on the unsigned text, so "-.inf" gives minus infinity and "+.inf" plus infinity.
  if (unsigned_text == ".inf" || unsigned_text == ".Inf" || unsigned_text == ".INF") {
    set_float(node, negative ? -HUGE_VAL : HUGE_VAL);
    return;
  }
  // Checked on the whole text, so a signed "-.nan" matches nothing below and stays String.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") {
    set_float(node, std::nan(""));
    return;
  }
  // The full text, sign included, must match; from_chars then reads only the unsigned part, as it
  // refuses a leading '+', and the sign is applied after. Decimal integers beyond 64 bits also
  // arrive here and become floats.
  if (is_core_float(text)) {
    double value = 0.0;
    const std::from_chars_result parsed =
        std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), value);
    // from_chars leaves value untouched when out of range, so the order of magnitude chooses:
    // "1e400" gives HUGE_VAL, "1e-400" gives 0.0.
    if (parsed.ec == std::errc::result_out_of_range) value = overflows(unsigned_text) ? HUGE_VAL : 0.0;
    set_float(node, negative ? -value : value);
  }
}

YamlNode scalar_node(const yaml_event_t& event) {
  YamlNode node;
  node.kind = YamlKind::String;
  node.mark = to_mark(event.start_mark);
  const auto& scalar = event.data.scalar;
  node.text.assign(reinterpret_cast<const char*>(scalar.value), scalar.length);
  if (scalar.tag != nullptr) node.tag = reinterpret_cast<const char*>(scalar.tag);
  node.plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
  // Only plain scalars are typed; quoted and block scalars keep kind String.
  if (node.plain && node.tag != "!" && node.tag != str_tag) type_plain_scalar(node);
  return node;
}

YamlNode collection_node(YamlKind kind, const yaml_event_t& event, const yaml_char_t* tag) {
  YamlNode node;
  node.kind = kind;
  node.mark = to_mark(event.start_mark);
  if (tag != nullptr) node.tag = reinterpret_cast<const char*>(tag);
  return node;
}

bool is_collection(const YamlNode& node) { return node.kind == YamlKind::Sequence || node.kind == YamlKind::Mapping; }

// A "<<" entry whose value can be merged: a mapping or a sequence of mappings.
// Any other "<<" entry is an ordinary key.
bool is_merge_entry(const YamlEntry& entry) {
  const auto& [key, value] = entry;
  // Only an unquoted "<<" String key counts; a quoted "<<" is an ordinary key.
  if (key.kind != YamlKind::String || !key.plain || key.text != "<<") return false;
  if (!key.tag.empty() && key.tag != merge_tag) return false;
  if (value.kind == YamlKind::Mapping) return true;
  // An empty sequence passes and merges nothing; a sequence holding any scalar leaves the entry
  // ordinary.
  return value.kind == YamlKind::Sequence &&
         std::all_of(value.items.begin(), value.items.end(),
                     [](const YamlNode& item) { return item.kind == YamlKind::Mapping; });
}

// What tells two scalar keys apart: their kind and their text.
std::string key_identity(const YamlNode& key) {
  // The kind is part of it, so plain 1 and quoted "1" differ; the text is as written, so 0x1 and 1
  // differ too.
  return std::to_string(static_cast<int>(key.kind)) + ':' + key.text;
}

// Replaces each mergeable "<<" entry of `mapping` by the entries of the
// mappings it names, in their order, where it stood. The mapping's own keys
// win, then the merged mappings in order. The merged nodes were charged when
// they were read (the aliases among them like any alias), and merging only
// moves them, so it cannot grow the document past its limits.
void apply_merge_keys(YamlNode& mapping) {
  if (std::none_of(mapping.entries.begin(), mapping.entries.end(), is_merge_entry)) return;
  std::unordered_set<std::string> taken;
  // Own keys are taken before any merge, so they win even when written after the "<<" entry.
  for (const auto& entry : mapping.entries) {
    if (!is_merge_entry(entry) && !is_collection(entry.key)) taken.insert(key_identity(entry.key));
  }
  std::vector<YamlEntry> merged;
  const auto merge_from = [&](YamlNode& source) {
    for (auto& entry : source.entries) {
      // Collection keys are always kept; a scalar key only the first time, so an earlier merged
      // mapping beats a later one.
      if (is_collection(entry.key) || taken.insert(key_identity(entry.key)).second) {
        merged.push_back(std::move(entry));
      }
    }
  };
  // For {a: 1, <<: {a: 9, b: 2}, c: 3} the result is a: 1, b: 2, c: 3, the merged b where the "<<"
  // stood.
  for (auto& entry : mapping.entries) {
    if (!is_merge_entry(entry)) {
      merged.push_back(std::move(entry));
    } else if (entry.value.kind == YamlKind::Mapping) {
      merge_from(entry.value);
    } else {
      for (YamlNode& source : entry.value.items) merge_from(source);
    }
  }
  mapping.entries = std::move(merged);
}

// Owns the libyaml parser so that it is deleted on every return of parse_yaml_stream, error
// returns included.
struct ParserHandle {
  yaml_parser_t parser;
  ParserHandle() { yaml_parser_initialize(&parser); }
  ~ParserHandle() { yaml_parser_delete(&parser); }
  ParserHandle(const ParserHandle&) = delete;
  ParserHandle& operator=(const ParserHandle&) = delete;
};

struct EventHandle {
  yaml_event_t event{};
  bool filled = false;
  ~EventHandle() { clear(); }
  void clear() {
    if (filled) yaml_event_delete(&event);
    filled = false;
  }
};

// A node with what the limits need to know about its subtree.
struct Built {
  YamlNode node;
  std::size_t nodes = 1;   // nodes in the subtree
  std::size_t height = 0;  // collections nested in the subtree, itself included
};

// A collection still being read; a mapping holds its key in pending_key until the value's node
// arrives.
struct Open {
  Built built;
  std::string anchor;
  std::optional<YamlNode> pending_key;
};

// Builds the documents from the event stream with an explicit stack, so that
// nesting costs heap, not call depth.
class StreamBuilder {
 public:
  // Keeps a reference to `limits`, which must outlive the builder.
  explicit StreamBuilder(const YamlLimits& limits) : limits_(limits) {}

  Result<void> on_event(const yaml_event_t& event) {
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        // Anchors are scoped to one document, so an alias to an earlier document's anchor fails as
        // unknown; used_ is not reset, so the node limit covers the whole stream.
        anchors_.clear();
        return ok();
      case YAML_SCALAR_EVENT: {
        Built built{scalar_node(event)};
        return complete(std::move(built), anchor_of(event.data.scalar.anchor), event.start_mark);
      }
      case YAML_SEQUENCE_START_EVENT:
        return open(collection_node(YamlKind::Sequence, event, event.data.sequence_start.tag),
                    anchor_of(event.data.sequence_start.anchor), event.start_mark);
      case YAML_MAPPING_START_EVENT:
        return open(collection_node(YamlKind::Mapping, event, event.data.mapping_start.tag),
                    anchor_of(event.data.mapping_start.anchor), event.start_mark);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        Open closing = std::move(stack_.back());
        stack_.pop_back();
        // before the node is anchored, so that an alias of it carries the merge
        if (closing.built.node.kind == YamlKind::Mapping) apply_merge_keys(closing.built.node);
        // A collection counts itself, so an empty mapping has height 1 and a scalar 0.
        closing.built.height += 1;
        return complete(std::move(closing.built), std::move(closing.anchor), event.start_mark);
      }
      case YAML_ALIAS_EVENT:
        return alias(event);
      case YAML_STREAM_END_EVENT:
        stream_.end = to_mark(event.start_mark);
        return ok();
      default:
        return ok();
    }
  }

  YamlStream take() { return std::move(stream_); }

 private:
  static std::string anchor_of(const yaml_char_t* anchor) {
    return anchor != nullptr ? std::string(reinterpret_cast<const char*>(anchor)) : std::string();
  }

  Result<void> charge(std::size_t nodes, const yaml_mark_t& mark) {
    // The min keeps the subtraction from wrapping; with max_nodes 10 and used_ 8, a charge of 3
    // exceeds the 2 left.
    if (nodes > limits_.max_nodes - std::min(used_, limits_.max_nodes)) {
      return fail(make_error("YAML document expands to more than " + std::to_string(limits_.max_nodes) + " nodes" +
                             position(mark)));
    }
    used_ += nodes;
    return ok();
  }

  Result<void> check_depth(std::size_t height, const yaml_mark_t& mark) const {
    // With max_depth 256 and 254 collections open, an alias to a node of height 3 gives 257 and
    // fails.
    if (stack_.size() + height > limits_.max_depth) {
      return fail(make_error("YAML nesting deeper than " + std::to_string(limits_.max_depth) + " levels" +
                             position(mark)));
    }
    return ok();
  }

  Result<void> open(YamlNode node, std::string anchor, const yaml_mark_t& mark) {
    Result<void> depth = check_depth(1, mark);
    if (!depth) return depth;
    stack_.push_back(Open{Built{std::move(node)}, std::move(anchor), std::nullopt});
    return ok();
  }

  Result<void> alias(const yaml_event_t& event) {
    const std::string name = anchor_of(event.data.alias.anchor);
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) {
      return fail(make_error("unknown anchor `" + name + "`" + position(event.start_mark)));
    }
    // Each alias charges its anchor's whole subtree, so 1,000 aliases of a 1,000-node anchor
    // charge 1,000,000 by themselves.
    Result<void> depth = check_depth(found->second.height, event.start_mark);
    if (!depth) return depth;
    Result<void> charged = charge(found->second.nodes, event.start_mark);
    if (!charged) return charged;
    return attach(Built(found->second));
  }

  // Counts a finished node (its children were counted as they finished),
  // remembers it under its anchor and hangs it into its parent.
  Result<void> complete(Built built, std::string anchor, const yaml_mark_t& mark) {
    // Only the node itself is charged here, since each child was charged as it completed;
    // built.nodes still counts the whole subtree for later copies.
    Result<void> charged = charge(1, mark);
    if (!charged) return charged;
    if (!anchor.empty()) {
      // the kept copy costs as much as the node itself
      charged = charge(built.nodes, mark);
      if (!charged) return charged;
      // A redefined anchor replaces the earlier one, so later aliases copy the newest node.
      anchors_.insert_or_assign(std::move(anchor), built);
    }
    return attach(std::move(built));
  }

  Result<void> attach(Built built) {
    if (stack_.empty()) {
      stream_.documents.push_back(std::move(built.node));
      return ok();
    }
    Open& parent = stack_.back();
    parent.built.nodes += built.nodes;
    parent.built.height = std::max(parent.built.height, built.height);
    YamlNode& into = parent.built.node;
    if (into.kind == YamlKind::Sequence) {
      into.items.push_back(std::move(built.node));
    } else if (!parent.pending_key) {
      parent.pending_key = std::move(built.node);
    } else {
      into.entries.push_back(YamlEntry{std::move(*parent.pending_key), std::move(built.node)});
      parent.pending_key.reset();
    }
    return ok();
  }

  const YamlLimits& limits_;
  YamlStream stream_;
  std::vector<Open> stack_;
  std::map<std::string, Built> anchors_;
  std::size_t used_ = 0;
};

}  // namespace

// Pulls events until the stream end, handing each to the builder; the first parser or builder
// failure ends the loop and returns that error.
Result<YamlStream> parse_yaml_stream(std::string_view text, const YamlLimits& limits) {
  ParserHandle handle;
  yaml_parser_set_input_string(&handle.parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  StreamBuilder builder(limits);
  EventHandle event;
  while (true) {
    if (yaml_parser_parse(&handle.parser, &event.event) == 0) return fail(make_error(parser_message(handle.parser)));
    event.filled = true;
    Result<void> step = builder.on_event(event.event);
    if (!step) return fail(step.error());
    const bool done = event.event.type == YAML_STREAM_END_EVENT;
    // Each event is released before the next parse fills the handle again.
    event.clear();
    if (done) break;
  }
  return builder.take();
}

Result<std::vector<YamlNode>> parse_yaml_documents(std::string_view text, const YamlLimits& limits) {
  Result<YamlStream> stream = parse_yaml_stream(text, limits);
  if (!stream) return fail(stream.error());
  return std::move(stream->documents);
}

}  // namespace tolvar::base
