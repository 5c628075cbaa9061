#include "core/syntax/parse.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "base/utf8.h"

extern "C" {
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_php();
}

namespace tolvar::core {

namespace fs = std::filesystem;

std::optional<base::Language> language_from_path(const fs::path& path) {
  const fs::path::string_type& native = path.native();
  // the final component; a path ending in ".." (or a separator) names no file
  std::size_t start = native.find_last_of(fs::path::string_type{fs::path::preferred_separator, '/'});
  start = start == fs::path::string_type::npos ? 0 : start + 1;
  const fs::path::string_type name = native.substr(start);
  if (name.empty() || name == fs::path::string_type{'.', '.'}) return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == fs::path::string_type::npos || dot == 0) return std::nullopt;
  std::string extension;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    const auto c = static_cast<std::make_unsigned_t<fs::path::value_type>>(name[i]);
    // every supported extension is ASCII, so any other character rules it out
    if (c == 0 || c > 0x7F) return std::nullopt;
    extension += base::ascii_lower(static_cast<char>(c));
  }
  if (extension == "ts") return base::Language::Typescript;
  if (extension == "tsx") return base::Language::Tsx;
  if (extension == "js" || extension == "mjs" || extension == "cjs") return base::Language::Javascript;
  if (extension == "jsx") return base::Language::Jsx;
  if (extension == "py" || extension == "pyi") return base::Language::Python;
  if (extension == "php" || extension == "php3" || extension == "php4" || extension == "php5" ||
      extension == "phtml") {
    return base::Language::Php;
  }
  return std::nullopt;
}

const TSLanguage* grammar_of(base::Language language) {
  switch (language) {
    case base::Language::Typescript:
      return tree_sitter_typescript();
    case base::Language::Tsx:
      return tree_sitter_tsx();
    case base::Language::Python:
      return tree_sitter_python();
    case base::Language::Php:
      return tree_sitter_php();
    case base::Language::Javascript:
    case base::Language::Jsx:
      return tree_sitter_javascript();
  }
  return tree_sitter_javascript();
}

std::optional<core::ScanError> check_language_version(std::uint32_t version) {
  if (version >= min_language_version && version <= max_language_version) return std::nullopt;
  return core::language_load_error("Incompatible language version " + std::to_string(version) +
                             ". Expected minimum " + std::to_string(min_language_version) +
                             ", maximum " + std::to_string(max_language_version));
}

base::Result<ParserHandle, core::ScanError> make_parser(base::Language language) {
  ParserHandle parser(ts_parser_new());
  const TSLanguage* grammar = grammar_of(language);
  if (std::optional<core::ScanError> error = check_language_version(ts_language_version(grammar))) {
    return base::fail(*error);
  }
  ts_parser_set_language(parser.get(), grammar);
  return parser;
}

base::Result<TSParser*, core::ScanError> ParserCache::parser_for(base::Language language) {
  auto found = parsers_.find(language);
  if (found != parsers_.end()) return found->second.get();
  base::Result<ParserHandle, core::ScanError> made = make_parser(language);
  if (!made) return base::fail(made.error());
  TSParser* parser = made->get();
  parsers_.emplace(language, std::move(*made));
  return parser;
}

std::chrono::microseconds parse_time_limit(const ParseBudget& budget, std::size_t bytes) {
  constexpr std::size_t mebibyte = std::size_t{1} << 20;
  const std::chrono::microseconds::rep per = budget.per_mebibyte.count();
  const auto whole = static_cast<std::chrono::microseconds::rep>(bytes / mebibyte);
  const auto part = static_cast<std::chrono::microseconds::rep>(bytes % mebibyte);
  const std::chrono::microseconds limit(budget.base.count() + whole * per +
                                        part * per / static_cast<std::chrono::microseconds::rep>(mebibyte));
  // the library reads 0 as "no limit"
  return std::max(limit, std::chrono::microseconds(1));
}

TreeHandle parse_text(TSParser* parser, std::string_view text, const ParseBudget& budget,
                      const ThreadClock& thread_time) {
  using std::chrono::microseconds;
  using std::chrono::nanoseconds;
  using std::chrono::steady_clock;
  // The library's limit counts the wall clock, which is never behind the
  // thread's processor time: a parse that ends within it has kept to its
  // budget. One stopped by it stays pending, and the next call resumes it.
  const microseconds limit = parse_time_limit(budget, text.size());
  const std::optional<nanoseconds> start = thread_time();
  microseconds left = limit;
  for (;;) {
    ts_parser_set_timeout_micros(parser, static_cast<std::uint64_t>(left.count()));
    const steady_clock::time_point called = steady_clock::now();
    TreeHandle tree(ts_parser_parse_string_encoding(parser, nullptr, text.data(),
                                                    static_cast<std::uint32_t>(text.size()), TSInputEncodingUTF8));
    if (tree) return tree;
    // The clock stops a call only once its limit has passed (give or take the
    // two clocks' rounding). A call that gives up sooner (a cancellation, an
    // external scanner's failure) is not the clock's doing, and resuming it
    // could go round without end.
    if (steady_clock::now() - called + std::chrono::milliseconds(1) < left) break;
    const std::optional<nanoseconds> now = thread_time();
    if (!start || !now || *now - *start >= limit) break;
    left = std::chrono::ceil<microseconds>(limit - (*now - *start));
  }
  // whatever stopped it, a pending parse would be resumed by the next call,
  // whatever its text
  ts_parser_reset(parser);
  return nullptr;
}

}  // namespace tolvar::core
