/*
 * Turns MatchKind and PatternKind values into their dictionary-file names by using each value as
 * an index into a fixed name array, which is checked at compile time with
 * base::names_every_enumerator.
 */
#include "dict/dictionary.h"

#include <array>
#include <cstddef>

#include "base/enum_names.h"

namespace tolvar::dict {

namespace {

// Declared order: the reader lists the names in this order in its messages.
constexpr std::array<std::string_view, 6> match_kind_names = {"route",       "component", "filename",
                                                               "path-segment", "symbol-name", "import"};
constexpr std::array<std::string_view, 3> pattern_kind_names = {"literal", "glob", "regex"};

static_assert(base::names_every_enumerator<MatchKind>(match_kind_names));
static_assert(base::names_every_enumerator<PatternKind>(pattern_kind_names));

}  // namespace

// The enumerators carry no explicit values, so they count from 0 in array order; for example,
// PathSegment is 3 and gives "path-segment".
std::string_view to_string(MatchKind value) { return match_kind_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(PatternKind value) { return pattern_kind_names[static_cast<std::size_t>(value)]; }

}  // namespace tolvar::dict
