// The dictionary reader, and the matcher built from what it accepts, tried on
// a few texts of every kind.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "dict/matcher.h"
#include "dict/reader.h"
#include "fuzz/fuzz_text.h"

// Tries the dictionary reader and the matcher built from what it accepts. Input that is not UTF-8,
// or that dictionary_from_yaml refuses, ends the run at once. An accepted dictionary is moved into
// a one-member DictionarySet, and match_text runs for all six match kinds on each of five fixed
// samples: a path, two symbol names, an empty string and a non-ASCII letter with wildcard and
// bracket characters. Results are discarded, so only a crash or sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  const std::optional<std::string_view> text = fuzz::text_of(data, size);
  if (!text) return 0;
  base::Result<dict::Dictionary> dictionary = dict::dictionary_from_yaml(*text);
  if (!dictionary) return 0;
  const dict::DictionaryMatcher matcher(dict::DictionarySet{std::move(*dictionary)});
  constexpr std::string_view samples[] = {"src/app/api/users/route.ts", "UserController", "useState", "", "é*?["};
  constexpr dict::MatchKind kinds[] = {dict::MatchKind::Route,       dict::MatchKind::Component,
                                       dict::MatchKind::Filename,    dict::MatchKind::PathSegment,
                                       dict::MatchKind::SymbolName, dict::MatchKind::Import};
  for (dict::MatchKind kind : kinds) {
    for (std::string_view sample : samples) (void)matcher.match_text(kind, sample);
  }
  return 0;
}
