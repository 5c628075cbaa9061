// YAML documents as generic values, with the positions and tags the readers
// of dictionaries and compose files need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvar::base {

struct YamlMark {
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // characters from the start of the line, from 1
  bool operator==(const YamlMark&) const = default;
};

enum class YamlKind {
  Null,
  Bool,
  UnsignedInt,  // non-negative integer
  NegativeInt,
  Float,
  String,
  Sequence,
  Mapping,
};

struct YamlEntry;

// One node. A plain scalar is typed by the YAML 1.2 core schema (a local tag
// such as "!reset" does not change that); a quoted or block scalar, and a
// plain one tagged "!" or "!!str", is always a String.
struct YamlNode {
  YamlKind kind = YamlKind::Null;
  std::string tag;     // "!override" as written, "!!str" as "tag:yaml.org,2002:str"; empty when none
  std::string text;    // a scalar's text as written (after unquoting and folding)
  bool plain = false;  // a scalar written without quotes or block indicator
  bool bool_value = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
  std::vector<YamlNode> items;                         // Sequence
  std::vector<YamlEntry> entries;  // Mapping, document order, repeats kept
  YamlMark mark;                   // where the node (with its tag) starts
};

// One key and its value. A record of its own rather than a std::pair: a pair
// of the node type inside the node's own definition is refused by clang's
// checks of the standard library, and the fuzz build uses clang.
struct YamlEntry {
  YamlNode key;
  YamlNode value;
};

struct YamlLimits {
  std::size_t max_depth = 256;        // nesting of sequences and mappings
  std::size_t max_nodes = 1'000'000;  // nodes of the whole stream, aliases expanded
};

struct YamlStream {
  std::vector<YamlNode> documents;  // in order; none for an empty text or one of comments only
  YamlMark end;                     // where the text ends
};

// Every document of `text`, aliases replaced by copies of their anchored
// nodes, and merge keys applied: a plain "<<" key whose value is a mapping or
// a sequence of mappings is replaced, where it stands, by their entries whose
// keys the mapping does not have already (its own keys win, then the merged
// mappings in order); any other "<<" entry stays an ordinary entry. Fails on
// a syntax error (the parser's message with its position), on an alias to an
// unknown anchor, and on nesting or node counts beyond `limits`.
Result<YamlStream> parse_yaml_stream(std::string_view text, const YamlLimits& limits = {});

// The documents of parse_yaml_stream alone (an empty text gives none).
Result<std::vector<YamlNode>> parse_yaml_documents(std::string_view text, const YamlLimits& limits = {});

}  // namespace tolvar::base
