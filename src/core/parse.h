// Source parsing: language by extension, the grammars and one file's parse.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/model.h"
#include "core/result.h"
#include "core/scan_error.h"
#include "core/scanner.h"
#include "core/ts_handles.h"

namespace tolvar::core {

// The language of a file from its extension (ASCII case folded); none for
// unsupported extensions, names without one and names like ".ts".
std::optional<Language> language_from_path(const std::filesystem::path& path);

// The grammar version that the parsing library accepts.
inline constexpr std::uint32_t min_language_version = 13;
inline constexpr std::uint32_t max_language_version = 14;

// A parser with the grammar of `language`. Fails with LanguageLoad when the
// grammar's version is outside the accepted range.
Result<ParserHandle, ScanError> make_parser(Language language);

// The LanguageLoad error for a grammar of an unsupported version, or none.
std::optional<ScanError> check_language_version(std::uint32_t version);

// Number of lines: line feeds, plus one when text follows the last of them.
std::uint64_t count_lines(std::string_view text);

// Parses `text` with `parser` and extracts the record. Fails with Parse when
// the library gives no tree.
Result<FileRecord, ScanError> parse_and_extract(TSParser* parser, Language language,
                                                const std::filesystem::path& path, std::string_view text,
                                                const std::filesystem::path& root);

// Reads, parses and extracts one source file, creating and caching the
// language's parser on first use.
Result<FileRecord, ScanError> parse_source_file(Scanner& scanner, const std::filesystem::path& path,
                                                Language language, const std::filesystem::path& root);

}  // namespace tolvar::core
