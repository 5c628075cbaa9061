// Parsing and extraction of one source file: the first byte picks the
// language, the rest is the file's text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/extract/source_file.h"
#include "core/syntax/parse.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  if (size == 0) return 0;
  const base::Language language = fuzz::language_of(data[0]);
  constexpr std::string_view names[] = {"src/a.ts", "src/a.tsx", "src/a.js", "src/a.jsx", "src/a.py", "src/a.php"};
  const std::optional<std::string_view> text = fuzz::text_of(data + 1, size - 1);
  if (!text) return 0;
  // one parser per language for the whole run, as a scan keeps them
  static core::ParserCache parsers;
  base::Result<TSParser*, core::ScanError> parser = parsers.parser_for(language);
  if (!parser) return 0;
  // a budget far below the scan's: a stalling parse then ends, as the scan's
  // would, in a missing tree well within the run's -timeout, and the input is
  // not counted as a hang; anything else that runs that long still is
  core::ParseBudget budget;
  budget.base = std::chrono::seconds(1);
  (void)core::parse_and_extract(*parser, language, names[static_cast<std::size_t>(language)], *text, ".", budget);
  return 0;
}
