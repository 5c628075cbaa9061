/*
 * Maps file names to languages, builds tree-sitter parsers for them, and turns one file's text
 * into a FileRecord. parse_source_file reads the file, takes the scanner's cached parser for the
 * language or makes one with make_parser and hands its ownership to the scanner, then parses and
 * extracts. make_parser checks the grammar's version against min_language_version and
 * max_language_version before setting the language, so a grammar of another version fails with a
 * LanguageLoad error and never reaches the parser.
 */
#include "core/parse.h"

#include <string>
#include <type_traits>

#include "core/extract.h"
#include "core/text_file.h"

extern "C" {
// Grammar entry points of the tree-sitter language libraries, declared with C linkage.
const TSLanguage* tree_sitter_typescript();
const TSLanguage* tree_sitter_tsx();
const TSLanguage* tree_sitter_javascript();
const TSLanguage* tree_sitter_python();
const TSLanguage* tree_sitter_php();
}

namespace tolvar::core {

namespace fs = std::filesystem;

std::optional<Language> language_from_path(const fs::path& path) {
  const fs::path::string_type& native = path.native();
  // the final component; a path ending in ".." (or a separator) names no file
  std::size_t start = native.find_last_of(fs::path::string_type{fs::path::preferred_separator, '/'});
  start = start == fs::path::string_type::npos ? 0 : start + 1;
  const fs::path::string_type name = native.substr(start);
  if (name.empty() || name == fs::path::string_type{'.', '.'}) return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // No dot, or only a leading one, gives none: "Makefile" and ".ts" fail, while "x.d.ts" takes
  // "ts" after the last dot.
  if (dot == fs::path::string_type::npos || dot == 0) return std::nullopt;
  std::string extension;
  for (std::size_t i = dot + 1; i < name.size(); ++i) {
    // Made unsigned so that any character past ASCII, wide or a UTF-8 byte, compares above 0x7F
    // instead of as a negative value.
    const auto c = static_cast<std::make_unsigned_t<fs::path::value_type>>(name[i]);
    // every supported extension is ASCII, so any other character rules it out
    if (c == 0 || c > 0x7F) return std::nullopt;
    // Folds ASCII upper case only, so "A.TSX" gives "tsx" and matches Tsx.
    extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  }
  if (extension == "ts") return Language::Typescript;
  if (extension == "tsx") return Language::Tsx;
  if (extension == "js" || extension == "mjs" || extension == "cjs") return Language::Javascript;
  if (extension == "jsx") return Language::Jsx;
  if (extension == "py" || extension == "pyi") return Language::Python;
  if (extension == "php" || extension == "php3" || extension == "php4" || extension == "php5" ||
      extension == "phtml") {
    return Language::Php;
  }
  return std::nullopt;
}

namespace {

const TSLanguage* grammar_of(Language language) {
  switch (language) {
    case Language::Typescript:
      return tree_sitter_typescript();
    case Language::Tsx:
      return tree_sitter_tsx();
    case Language::Python:
      return tree_sitter_python();
    case Language::Php:
      return tree_sitter_php();
    case Language::Javascript:
    case Language::Jsx:
      return tree_sitter_javascript();
  }
  // Reached only for a value outside the enumerators, which then gets the JavaScript grammar.
  return tree_sitter_javascript();
}

}  // namespace

std::optional<ScanError> check_language_version(std::uint32_t version) {
  // Both bounds are inclusive: with 13 and 14, versions 12 and 15 fail, and the message names the
  // version and both bounds.
  if (version >= min_language_version && version <= max_language_version) return std::nullopt;
  return language_load_error("Incompatible language version " + std::to_string(version) +
                             ". Expected minimum " + std::to_string(min_language_version) +
                             ", maximum " + std::to_string(max_language_version));
}

Result<ParserHandle, ScanError> make_parser(Language language) {
  // The handle owns the new parser, so an early return on a bad version below still frees it.
  ParserHandle parser(ts_parser_new());
  const TSLanguage* grammar = grammar_of(language);
  if (std::optional<ScanError> error = check_language_version(ts_language_version(grammar))) {
    return fail(*error);
  }
  ts_parser_set_language(parser.get(), grammar);
  return parser;
}

std::uint64_t count_lines(std::string_view text) {
  std::uint64_t lines = 0;
  for (char c : text) {
    if (c == '\n') ++lines;
  }
  if (!text.empty() && text.back() != '\n') ++lines;
  return lines;
}

Result<FileRecord, ScanError> parse_and_extract(TSParser* parser, Language language, const fs::path& path,
                                                std::string_view text, const fs::path& root) {
  TreeHandle tree(ts_parser_parse_string_encoding(parser, nullptr, text.data(),
                                                  static_cast<std::uint32_t>(text.size()), TSInputEncodingUTF8));
  if (!tree) return fail(parse_error(path));
  FileRecord record;
  record.path = path;
  record.language = language;
  record.line_count = count_lines(text);
  extract_file(language, ts_tree_root_node(tree.get()), text, root, record);
  for (Symbol& symbol : record.symbols) symbol.file = record.path;
  return record;
}

Result<FileRecord, ScanError> parse_source_file(Scanner& scanner, const fs::path& path, Language language,
                                                const fs::path& root) {
  Result<std::string> text = read_text(path);
  // Only the outermost error of the read is kept in the Io error.
  if (!text) return fail(io_error(path, outermost(text.error())));
  TSParser* parser = scanner.cached_parser(language);
  if (parser == nullptr) {
    Result<ParserHandle, ScanError> made = make_parser(language);
    if (!made) return fail(made.error());
    // The raw pointer is taken before the handle moves into the scanner's cache, which from then
    // on owns the parser for later files of this language.
    parser = made->get();
    scanner.cache_parser(language, std::move(*made));
  }
  return parse_and_extract(parser, language, path, *text, root);
}

}  // namespace tolvar::core
