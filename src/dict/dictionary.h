// Convention dictionaries: the records of one dictionary file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model.h"

namespace tolvar::dict {

// Which texts of a scan an entry is tested against.
enum class MatchKind { Route, Component, Filename, PathSegment, SymbolName, Import };

// How an entry's pattern is read.
enum class PatternKind { Literal, Glob, Regex };

// The names used in dictionary files ("path-segment", "glob").
std::string_view to_string(MatchKind value);
std::string_view to_string(PatternKind value);

struct Entry {
  std::string pattern;  // as written
  PatternKind kind = PatternKind::Literal;
  MatchKind match = MatchKind::Filename;
  std::string tag;  // the label a hit gives
  base::Confidence confidence = base::Confidence::Medium;
  std::optional<std::string> note;
  bool operator==(const Entry&) const = default;
};

struct Dictionary {
  std::string name;
  std::optional<std::string> description;
  std::vector<Entry> entries;  // document order
  bool operator==(const Dictionary&) const = default;
};

// The dictionaries one scan uses, in load order; the earlier dictionary's tag
// wins when two give the same label.
using DictionarySet = std::vector<Dictionary>;

}  // namespace tolvar::dict
