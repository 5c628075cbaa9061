// Dictionary entries for tests, their fields given in the record's order.
#pragma once

#include <string>
#include <utility>

#include "base/model.h"
#include "dict/dictionary.h"

namespace tolvar::testing {

// An entry without a note; confidence high unless given.
inline dict::Entry entry(std::string pattern, dict::PatternKind kind, dict::MatchKind match, std::string tag,
                         base::Confidence confidence = base::Confidence::High) {
  dict::Entry e;
  e.pattern = std::move(pattern);
  e.kind = kind;
  e.match = match;
  e.tag = std::move(tag);
  e.confidence = confidence;
  return e;
}

}  // namespace tolvar::testing
