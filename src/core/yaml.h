// YAML documents as generic values, with the positions and tags the readers
// of dictionaries and compose files need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace tolvar::core {

struct YamlMark {
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // from 1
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

// One node. Scalars are typed by the YAML 1.2 core schema when plain and
// untagged; a quoted or block scalar is always a String.
struct YamlNode {
  YamlKind kind = YamlKind::Null;
  std::string tag;   // explicit tag as written ("!override"); empty when none
  std::string text;  // a scalar's text as written (after unquoting)
  bool bool_value = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
  std::vector<YamlNode> items;                            // Sequence
  std::vector<std::pair<YamlNode, YamlNode>> entries;     // Mapping, document order
  YamlMark mark;                                          // where the node starts
};

struct YamlLimits {
  std::size_t max_depth = 256;             // nesting of sequences and mappings
  std::size_t max_nodes = 1'000'000;       // nodes after alias expansion
};

// Every document of `text`, in order (an empty text gives none). Fails on a
// syntax error, on nesting or alias expansion beyond `limits`, and on a key
// repeated within one mapping. Messages end with " at line L column C".
Result<std::vector<YamlNode>> parse_yaml_documents(std::string_view text, const YamlLimits& limits = {});

}  // namespace tolvar::core
