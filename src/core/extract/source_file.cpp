/*
 * Turns one source file into its FileRecord: the text is read through a TextReader, parsed with
 * the cached parser of its language under a ParseBudget, and handed to extract_file, after which
 * each symbol is stamped with the record's path. The two parse_source_file_within overloads differ
 * only in how the read is made, by path or below an open directory. Both pass the read's result to
 * parse_read_text, which turns a read failure into an Io error and a skipped file into an empty
 * optional before any parser is fetched.
 */
#include "core/extract/source_file.h"

#include <string>

#include "base/text_file.h"
#include "core/extract/extract.h"

namespace tolvar::core {

namespace fs = std::filesystem;

std::uint64_t count_lines(std::string_view text) {
  // Counted in blocks whose count fits a byte, which the compiler turns into
  // byte-wide vector adds; a 64-bit count per byte costs several times more.
  constexpr std::size_t block = 240;
  std::uint64_t lines = 0;
  std::size_t i = 0;
  // Example: 500 bytes run two full blocks (bytes 0 to 479) here and the last 20 in the tail loop
  // below; a block of 240 line feeds counts 240, which still fits the byte counter.
  for (; i + block <= text.size(); i += block) {
    std::uint8_t in_block = 0;
    for (std::size_t k = 0; k < block; ++k) in_block += text[i + k] == '\n' ? 1 : 0;
    lines += in_block;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\n') ++lines;
  }
  // A last line without a line feed counts too: "a\nb" gives 2, "a\n" gives 1, empty text gives 0.
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

base::Result<base::FileRecord, core::ScanError> parse_and_extract(TSParser* parser, base::Language language, const fs::path& path,
                                                std::string_view text, const fs::path& root,
                                                const ParseBudget& budget) {
  TreeHandle tree = parse_text(parser, text, budget);
  if (!tree) return base::fail(core::parse_error(path));
  base::FileRecord record;
  record.path = path;
  record.language = language;
  record.line_count = count_lines(text);
  extract_file(language, ts_tree_root_node(tree.get()), text, root, record);
  // Each symbol gets the record's path after extraction, replacing whatever file it held before.
  for (base::Symbol& symbol : record.symbols) symbol.file = record.path;
  return record;
}

namespace {

// The record of a file read as `text`: none when the read passed it over.
base::Result<std::optional<base::FileRecord>, core::ScanError> parse_read_text(
    ParserCache& parsers, const base::Result<std::optional<std::string_view>>& text, const fs::path& path,
    base::Language language, const fs::path& root, const ParseBudget& budget) {
  if (!text) return base::fail(core::io_error(path, base::outermost(text.error())));
  // A read that passed the file over, such as one larger than max_bytes, ends here with no record
  // and without asking the cache for a parser.
  if (!*text) return std::optional<base::FileRecord>{};
  // A failure to get the parser, such as a grammar of the wrong version, is passed on unchanged.
  base::Result<TSParser*, core::ScanError> parser = parsers.parser_for(language);
  if (!parser) return base::fail(parser.error());
  base::Result<base::FileRecord, core::ScanError> record = parse_and_extract(*parser, language, path, **text, root, budget);
  if (!record) return base::fail(record.error());
  return std::optional<base::FileRecord>{std::move(*record)};
}

}  // namespace

base::Result<std::optional<base::FileRecord>, core::ScanError> parse_source_file_within(
    ParserCache& parsers, base::TextReader& reader, const fs::path& path, base::Language language, const fs::path& root,
    std::uintmax_t max_bytes, base::LinkUse links, const ParseBudget& budget) {
  return parse_read_text(parsers, reader.read_within(path, max_bytes, links), path, language, root, budget);
}

base::Result<std::optional<base::FileRecord>, core::ScanError> parse_source_file_within(
    ParserCache& parsers, base::TextReader& reader, const base::Directory& directory, const fs::path& relative,
    const fs::path& path, base::Language language, const fs::path& root, std::uintmax_t max_bytes, base::LinkUse links,
    const ParseBudget& budget) {
  return parse_read_text(parsers, reader.read_within(directory, relative, path, max_bytes, links), path, language, root,
                         budget);
}

}  // namespace tolvar::core
