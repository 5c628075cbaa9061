/*
 * Reads one YAML document into a Dictionary by walking the parsed node tree: dictionary_from_yaml
 * hands the document to read_dictionary, whose "entries" value goes to read_entries and each item
 * to read_entry. Every mapping is walked by read_fields, which passes each known key's value to a
 * lambda that stores it, and then check_required reports the first required field that never
 * occurred. Scalars are read by read_string, read_optional_string or read_enum. Reading stops at
 * the first failure, which failure_at turns into one message from the node's dotted and indexed
 * path, the problem and the position.
 */
#include "dict/reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "base/adapters/yaml.h"
#include "base/enum_names.h"

namespace tolvar::dict {

namespace {

using base::YamlKind;
using base::YamlMark;
using base::YamlNode;

// The standard YAML null tag: a plain null-looking scalar that carries it, or no tag at all, reads
// as an absent optional string.
constexpr std::string_view null_tag = "tag:yaml.org,2002:null";

base::Error failure_at(const std::string& path, const YamlMark& mark, std::string body) {
  std::string message = path.empty() ? std::string() : path + ": ";
  message += body;
  if (mark.line != 1 || mark.column != 1) {
    message += " at line " + std::to_string(mark.line) + " column " + std::to_string(mark.column);
  }
  return base::make_error(std::move(message));
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Fixed notation writes every digit before the point, and the largest finite double has 309 of
  // them, so the buffer holds any finite value.
  std::array<char, 400> buffer{};
  const std::to_chars_result written =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text(buffer.data(), written.ptr);
  // Whole values get ".0" so they still read as floating point: 1000.0 is written "1000", then
  // becomes "1000.0".
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string in_quotes(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[16];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// What a node reads as, in the words of an invalid-type message.
std::string found(const YamlNode& node) {
  // The String case breaks out to the quoted form below the switch, so every kind yields a
  // description.
  switch (node.kind) {
    case YamlKind::Mapping: return "map";
    case YamlKind::Sequence: return "sequence";
    case YamlKind::Null: return "unit value";
    case YamlKind::Bool: return std::string("boolean `") + (node.bool_value ? "true" : "false") + "`";
    case YamlKind::UnsignedInt: return "integer `" + std::to_string(node.unsigned_value) + "`";
    case YamlKind::NegativeInt: return "integer `" + std::to_string(node.negative_value) + "`";
    case YamlKind::Float: return "floating point `" + float_text(node.float_value) + "`";
    case YamlKind::String: break;
  }
  return "string " + in_quotes(node.text);
}

base::Error invalid_type(const std::string& path, const YamlNode& node, std::string_view expected) {
  return failure_at(path, node.mark, "invalid type: " + found(node) + ", expected " + std::string(expected));
}

// Null, booleans, numbers and strings all count, so a string field accepts any scalar and takes
// its text.
bool is_scalar(const YamlNode& node) { return node.kind != YamlKind::Sequence && node.kind != YamlKind::Mapping; }

// An unquoted scalar with no text: reads as an empty mapping or list.
bool is_empty_plain(const YamlNode& node) { return is_scalar(node) && node.plain && node.text.empty(); }

// Builds paths such as "entries[0].pattern": keys are joined with '.', the top node has the empty
// path, and read_entries adds the bracketed index.
std::string child_path(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

base::Result<std::string> read_string(const YamlNode& node, const std::string& path) {
  if (!is_scalar(node)) return base::fail(invalid_type(path, node, "a string"));
  return node.text;
}

base::Result<std::optional<std::string>> read_optional_string(const YamlNode& node, const std::string& path) {
  if (!is_scalar(node)) return base::fail(invalid_type(path, node, "a string"));
  // Only a plain scalar whose text is empty, "~" or one of the null spellings, with no tag or the
  // null tag, is absent; a quoted "null" stays the text null.
  const bool null_text = node.text.empty() || node.text == "~" || node.text == "null" || node.text == "Null" ||
                         node.text == "NULL";
  if (node.plain && null_text && (node.tag.empty() || node.tag == null_tag)) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(node.text);
}

template <typename Enum, std::size_t N>
base::Result<Enum> read_enum(const YamlNode& node, const std::string& path) {
  const std::array<std::string_view, N> names = base::enum_value_names<Enum, N>();
  const auto unknown = [&](std::string_view text) {
    std::string body = "unknown variant `" + std::string(text) + "`, expected one of ";
    for (std::size_t i = 0; i < N; ++i) body += (i == 0 ? "`" : ", `") + std::string(names[i]) + "`";
    return base::fail(failure_at(path, node.mark, std::move(body)));
  };
  const auto lookup = [&](std::string_view text) { return base::find_enum_name<Enum>(names, text); };
  // a local tag names the value itself: `kind: !glob`
  const bool local_tag = node.tag.size() > 1 && node.tag[0] == '!';
  if (local_tag) {
    const std::string_view name = std::string_view(node.tag).substr(1);
    const std::optional<Enum> value = lookup(name);
    if (!value) return unknown(name);
    // The tagged node must hold no value of its own: `kind: !glob` is accepted, while `kind: !glob
    // x` or a quoted empty value is refused as not unit.
    if (node.kind != YamlKind::Null || !node.plain) return base::fail(invalid_type(path, node, "unit"));
    return *value;
  }
  if (!is_scalar(node)) return base::fail(invalid_type(path, node, "a YAML tag starting with '!'"));
  const std::optional<Enum> value = lookup(node.text);
  // The message lists every accepted name in the order enum_value_names gives them.
  if (!value) return unknown(node.text);
  return *value;
}

// Walks the keys of one mapping in document order: refuses a key that is a
// collection and a known key given twice, skips unknown keys with their
// values, and hands each known value to `read_field` (index into `fields`).
// Returns which fields occurred.
template <std::size_t N, typename ReadField>
base::Result<std::array<bool, N>> read_fields(const YamlNode& mapping, const std::string& path,
                                              const std::array<std::string_view, N>& fields, ReadField read_field) {
  std::array<bool, N> seen{};
  for (const auto& [key, value] : mapping.entries) {
    if (!is_scalar(key)) return base::fail(invalid_type(path, key, "field identifier"));
    // N means no field matched; such keys are skipped with whatever value they hold, so unknown
    // fields never fail.
    std::size_t index = N;
    for (std::size_t i = 0; i < N; ++i) {
      if (fields[i] == key.text) index = i;
    }
    if (index == N) continue;
    // The duplicate is reported at the position of the mapping, not at the repeated key.
    if (seen[index]) {
      return base::fail(failure_at(path, mapping.mark, "duplicate field `" + std::string(fields[index]) + "`"));
    }
    seen[index] = true;
    // The field's own path goes to the reader, so errors inside point at e.g. "entries[1].tag".
    base::Result<void> read = read_field(index, value, child_path(path, fields[index]));
    if (!read) return base::fail(read.error());
  }
  return seen;
}

// The first required field that did not occur, in declared order.
template <std::size_t N>
base::Result<void> check_required(const YamlNode& mapping, const std::string& path,
                                  const std::array<std::string_view, N>& fields, const std::array<bool, N>& seen,
                                  const std::array<bool, N>& required) {
  // Declared order decides which field is named: an entry holding only `tag` reports `pattern`
  // missing, not `match`.
  for (std::size_t i = 0; i < N; ++i) {
    if (required[i] && !seen[i]) {
      return base::fail(failure_at(path, mapping.mark, "missing field `" + std::string(fields[i]) + "`"));
    }
  }
  return base::ok();
}

// Positions in this list are the case labels of read_entry's switch and line up with
// entry_required, so reordering one means reordering the others.
constexpr std::array<std::string_view, 6> entry_fields = {"pattern", "kind", "match", "tag", "confidence", "note"};
constexpr std::array<bool, 6> entry_required = {true, false, true, true, false, false};

base::Result<Entry> read_entry(const YamlNode& node, const std::string& path) {
  // An empty plain value, such as a list item with nothing after the dash, is taken as an empty
  // mapping and then fails on the missing `pattern`.
  if (!is_empty_plain(node) && node.kind != YamlKind::Mapping) {
    return base::fail(invalid_type(path, node, "struct Entry"));
  }
  Entry entry;
  const auto read_field = [&entry](std::size_t index, const YamlNode& value,
                                   const std::string& field_path) -> base::Result<void> {
    switch (index) {
      case 0: {
        base::Result<std::string> text = read_string(value, field_path);
        if (!text) return base::fail(text.error());
        entry.pattern = std::move(*text);
        return base::ok();
      }
      case 1: {
        // The second template argument is the number of names read_enum takes for the enum: 3 for
        // PatternKind, 6 for MatchKind and 3 for Confidence.
        base::Result<PatternKind> kind = read_enum<PatternKind, 3>(value, field_path);
        if (!kind) return base::fail(kind.error());
        entry.kind = *kind;
        return base::ok();
      }
      case 2: {
        base::Result<MatchKind> match = read_enum<MatchKind, 6>(value, field_path);
        if (!match) return base::fail(match.error());
        entry.match = *match;
        return base::ok();
      }
      case 3: {
        base::Result<std::string> text = read_string(value, field_path);
        if (!text) return base::fail(text.error());
        entry.tag = std::move(*text);
        return base::ok();
      }
      case 4: {
        base::Result<base::Confidence> confidence = read_enum<base::Confidence, 3>(value, field_path);
        if (!confidence) return base::fail(confidence.error());
        entry.confidence = *confidence;
        return base::ok();
      }
      // Index 5 is `note`, the only field left after the cases above.
      default: {
        base::Result<std::optional<std::string>> note = read_optional_string(value, field_path);
        if (!note) return base::fail(note.error());
        entry.note = std::move(*note);
        return base::ok();
      }
    }
  };
  base::Result<std::array<bool, 6>> seen = read_fields(node, path, entry_fields, read_field);
  if (!seen) return base::fail(seen.error());
  base::Result<void> complete = check_required(node, path, entry_fields, *seen, entry_required);
  if (!complete) return base::fail(complete.error());
  return entry;
}

base::Result<std::vector<Entry>> read_entries(const YamlNode& node, const std::string& path) {
  std::vector<Entry> entries;
  // `entries:` with nothing after it gives an empty list instead of an error.
  if (is_empty_plain(node)) return entries;
  if (node.kind != YamlKind::Sequence) return base::fail(invalid_type(path, node, "a sequence"));
  for (std::size_t i = 0; i < node.items.size(); ++i) {
    // The index joins the path, so an error in the third item starts "entries[2]".
    base::Result<Entry> entry = read_entry(node.items[i], path + "[" + std::to_string(i) + "]");
    if (!entry) return base::fail(entry.error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

constexpr std::array<std::string_view, 3> dictionary_fields = {"name", "description", "entries"};
constexpr std::array<bool, 3> dictionary_required = {true, false, true};

base::Result<Dictionary> read_dictionary(const YamlNode& node) {
  // The top node has the empty path, so its messages carry no prefix.
  const std::string path;
  if (!is_empty_plain(node) && node.kind != YamlKind::Mapping) {
    return base::fail(invalid_type(path, node, "struct Dictionary"));
  }
  Dictionary dictionary;
  const auto read_field = [&dictionary](std::size_t index, const YamlNode& value,
                                        const std::string& field_path) -> base::Result<void> {
    // Index 0 is `name`, 1 `description` and 2 `entries`, as in dictionary_fields.
    if (index == 0) {
      base::Result<std::string> name = read_string(value, field_path);
      if (!name) return base::fail(name.error());
      dictionary.name = std::move(*name);
    } else if (index == 1) {
      base::Result<std::optional<std::string>> description = read_optional_string(value, field_path);
      if (!description) return base::fail(description.error());
      dictionary.description = std::move(*description);
    } else {
      base::Result<std::vector<Entry>> entries = read_entries(value, field_path);
      if (!entries) return base::fail(entries.error());
      dictionary.entries = std::move(*entries);
    }
    return base::ok();
  };
  base::Result<std::array<bool, 3>> seen = read_fields(node, path, dictionary_fields, read_field);
  if (!seen) return base::fail(seen.error());
  base::Result<void> complete = check_required(node, path, dictionary_fields, *seen, dictionary_required);
  if (!complete) return base::fail(complete.error());
  return dictionary;
}

}  // namespace

base::Result<Dictionary> dictionary_from_yaml(std::string_view text) {
  base::Result<base::YamlStream> stream = base::parse_yaml_stream(text);
  if (!stream) return base::fail(stream.error());
  // Reading stops here before any node is looked at, so no position is given.
  if (stream->documents.size() > 1) {
    return base::fail(base::make_error("deserializing from YAML containing more than one document is not supported"));
  }
  if (stream->documents.empty()) {
    // no document reads as one empty node where the text ends
    YamlNode empty;
    empty.plain = true;
    empty.mark = stream->end;
    return read_dictionary(empty);
  }
  return read_dictionary(stream->documents.front());
}

}  // namespace tolvar::dict
