#include "core/extract/source_file.h"

#include <string>

#include "base/text_file.h"
#include "core/extract/extract.h"

namespace tolvar::core {

namespace fs = std::filesystem;

std::uint64_t count_lines(std::string_view text) {
  std::uint64_t lines = 0;
  for (char c : text) {
    if (c == '\n') ++lines;
  }
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

Result<FileRecord, ScanError> parse_and_extract(TSParser* parser, Language language, const fs::path& path,
                                                std::string_view text, const fs::path& root,
                                                const ParseBudget& budget) {
  TreeHandle tree = parse_text(parser, text, budget);
  if (!tree) return fail(parse_error(path));
  FileRecord record;
  record.path = path;
  record.language = language;
  record.line_count = count_lines(text);
  extract_file(language, ts_tree_root_node(tree.get()), text, root, record);
  for (Symbol& symbol : record.symbols) symbol.file = record.path;
  return record;
}

Result<FileRecord, ScanError> parse_source_file(ParserCache& parsers, const fs::path& path, Language language,
                                                const fs::path& root, const ParseBudget& budget) {
  Result<std::string> text = read_text(path);
  if (!text) return fail(io_error(path, outermost(text.error())));
  Result<TSParser*, ScanError> parser = parsers.parser_for(language);
  if (!parser) return fail(parser.error());
  return parse_and_extract(*parser, language, path, *text, root, budget);
}

Result<std::optional<FileRecord>, ScanError> parse_source_file_within(ParserCache& parsers, TextReader& reader,
                                                                      const fs::path& path, Language language,
                                                                      const fs::path& root, std::uintmax_t max_bytes,
                                                                      LinkUse links, const ParseBudget& budget) {
  Result<std::optional<std::string_view>> text = reader.read_within(path, max_bytes, links);
  if (!text) return fail(io_error(path, outermost(text.error())));
  if (!*text) return std::optional<FileRecord>{};
  Result<TSParser*, ScanError> parser = parsers.parser_for(language);
  if (!parser) return fail(parser.error());
  Result<FileRecord, ScanError> record = parse_and_extract(*parser, language, path, **text, root, budget);
  if (!record) return fail(record.error());
  return std::optional<FileRecord>{std::move(*record)};
}

}  // namespace tolvar::core
