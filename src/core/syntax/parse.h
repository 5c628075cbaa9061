// Source parsing: language by extension, the grammars, and one text's tree.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "base/model.h"
#include "base/result.h"
#include "base/thread_time.h"
#include "core/scan_error.h"
#include "core/syntax/ts_handles.h"

namespace tolvar::core {

// The language of a file from its extension (ASCII case folded); none for
// unsupported extensions, names without one and names like ".ts".
std::optional<base::Language> language_from_path(const std::filesystem::path& path);

// The grammar version that the parsing library accepts.
inline constexpr std::uint32_t min_language_version = 13;
inline constexpr std::uint32_t max_language_version = 14;

// The grammar `language` is parsed with (JavaScript's for JSX).
const TSLanguage* grammar_of(base::Language language);

// A parser with the grammar of `language`. Fails with LanguageLoad when the
// grammar's version is outside the accepted range.
base::Result<ParserHandle, core::ScanError> make_parser(base::Language language);

// The LanguageLoad error for a grammar of an unsupported version, or none.
std::optional<core::ScanError> check_language_version(std::uint32_t version);

// One parser per language, made on first use and kept for the cache's life.
class ParserCache {
 public:
  // The parser of `language`; fails as make_parser does, and then caches nothing.
  base::Result<TSParser*, core::ScanError> parser_for(base::Language language);
  std::size_t size() const { return parsers_.size(); }

 private:
  std::map<base::Language, ParserHandle> parsers_;
};

// How much processor time one parse may use: `base` plus `per_mebibyte` for
// every 1,048,576 bytes of text (in proportion). The defaults are far beyond
// what any real file needs; they only stop the library's error recovery, which
// can stall for minutes on a small hostile text.
struct ParseBudget {
  std::chrono::microseconds base = std::chrono::seconds(10);
  std::chrono::microseconds per_mebibyte = std::chrono::seconds(5);
};

// The time `budget` allows for a text of `bytes` bytes; at least 1 µs.
std::chrono::microseconds parse_time_limit(const ParseBudget& budget, std::size_t bytes);

// Where a parse reads the processor time its budget is counted in: its own
// thread's (none when it cannot be told), so that a pause or a busy machine
// does not use the budget up. A test hands in a clock it moves itself.
using ThreadClock = std::function<std::optional<std::chrono::nanoseconds>()>;

// The tree of `text`; null when the library gives none, also when the parse
// has used its budget of processor time or, where that cannot be told, once
// the wall clock has passed the budget (the parser is then reset for the next
// text).
TreeHandle parse_text(TSParser* parser, std::string_view text, const ParseBudget& budget = {},
                      const ThreadClock& thread_time = base::thread_processor_time);

}  // namespace tolvar::core
