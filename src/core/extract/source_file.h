// One source file of the scan: read, parsed and extracted into its record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/directory.h"
#include "base/model.h"
#include "base/result.h"
#include "base/text_file.h"
#include "core/scan_error.h"
#include "core/syntax/parse.h"

namespace tolvar::core {

// Number of lines: line feeds, plus one when text follows the last of them.
std::uint64_t count_lines(std::string_view text);

// Parses `text` with `parser` and extracts the record. Fails with Parse when
// the library gives no tree, also when the parse runs out of `budget`.
base::Result<base::FileRecord, core::ScanError> parse_and_extract(TSParser* parser, base::Language language,
                                                const std::filesystem::path& path, std::string_view text,
                                                const std::filesystem::path& root, const ParseBudget& budget = {});

// Reads one source file through `reader`, then parses and extracts it with
// the cache's parser of its language; none when the file holds more than
// `max_bytes` bytes, which is then not parsed at all. A link at `path` is
// read through only with LinkUse::Follow. Fails with Io when the file cannot
// be read as UTF-8 text, and as parse_and_extract.
base::Result<std::optional<base::FileRecord>, core::ScanError> parse_source_file_within(
    ParserCache& parsers, base::TextReader& reader, const std::filesystem::path& path, base::Language language,
    const std::filesystem::path& root, std::uintmax_t max_bytes, base::LinkUse links, const ParseBudget& budget = {});

// The same for the file `relative` below the open `directory`, whose whole
// path is `path`, read through the directory (see TextReader::read_within).
base::Result<std::optional<base::FileRecord>, core::ScanError> parse_source_file_within(
    ParserCache& parsers, base::TextReader& reader, const base::Directory& directory,
    const std::filesystem::path& relative, const std::filesystem::path& path, base::Language language,
    const std::filesystem::path& root, std::uintmax_t max_bytes, base::LinkUse links, const ParseBudget& budget = {});

}  // namespace tolvar::core
