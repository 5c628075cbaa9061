// Patterns in .gitignore syntax: one line compiled, matched against paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvar::core {

enum class GlobTokenKind : std::uint8_t { Literal, AnyChar, Star, Class };

// An inclusive range of characters in a bracket expression.
struct ClassRange {
  char32_t first = 0;
  char32_t last = 0;
};

// One piece of a path component pattern.
struct GlobToken {
  GlobTokenKind kind = GlobTokenKind::Literal;
  std::string literal;              // Literal: the bytes to match
  std::vector<ClassRange> ranges;   // Class
  bool negated = false;             // Class: "[!...]" or "[^...]"
};

// How a component pattern can be matched without walking its tokens.
enum class SegmentShape : std::uint8_t { Exact, Suffix, AnyName, General };

// The pattern of one path component, or "**" for any number of components.
struct GlobSegment {
  bool any_depth = false;
  SegmentShape shape = SegmentShape::General;
  std::string text;  // Exact: the name; Suffix: what the name must end with
  std::vector<GlobToken> tokens;
};

struct Glob {
  std::string source;  // the pattern as written, for messages and debugging
  std::vector<GlobSegment> segments;
  bool negated = false;   // the line began with "!"
  bool dir_only = false;  // the line ended with "/"
  bool anchored = false;  // matched from the start of the path, not against its last component
};

// Compiles one line of an ignore file. Empty for blank lines and comments;
// fails with the reason (e.g. "unclosed character class; missing ']'").
base::Result<std::optional<Glob>, std::string> parse_glob(std::string_view line);

// True when `glob` matches `path`: components separated by "/", relative to
// the directory the pattern belongs to, without a leading or trailing "/".
// The glob's "!" is not considered here.
bool glob_matches(const Glob& glob, std::string_view path, bool is_dir);

}  // namespace tolvar::core
