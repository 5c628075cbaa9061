// Running the extractor on a snippet and describing what it found, one line
// per record, so that a mismatch shows as a readable diff.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/extract/extract.h"
#include "core/extract/source_file.h"

namespace tolvar::core {

// Parses `text` as `language` and extracts it; `path` matters only to the
// route-file rule.
inline FileRecord extract_snippet(Language language, std::string_view text,
                                  const std::filesystem::path& path = "snippet") {
  Result<ParserHandle, ScanError> parser = make_parser(language);
  EXPECT_TRUE(parser);
  if (!parser) return {};
  Result<FileRecord, ScanError> record = parse_and_extract(parser->get(), language, path, text, "");
  EXPECT_TRUE(record);
  return record ? std::move(*record) : FileRecord{};
}

// "kind name line:column", one line per symbol.
inline std::string describe_symbols(const FileRecord& record) {
  std::string out;
  for (const Symbol& symbol : record.symbols) {
    out += std::string(to_string(symbol.kind)) + " " + symbol.name + " " + std::to_string(symbol.line) + ":" +
           std::to_string(symbol.column) + "\n";
  }
  return out;
}

// "name: doc" for each symbol with a doc comment, "name: -" for the others.
inline std::string describe_docs(const FileRecord& record) {
  std::string out;
  for (const Symbol& symbol : record.symbols) out += symbol.name + ": " + symbol.doc_comment.value_or("-") + "\n";
  return out;
}

// "kind name line", one line per use.
inline std::string describe_uses(const FileRecord& record) {
  std::string out;
  for (const SymbolUse& use : record.uses) {
    out += std::string(to_string(use.kind)) + " " + use.name + " " + std::to_string(use.line) + "\n";
  }
  return out;
}

// "METHOD path handler line source", one line per endpoint; "-" for no handler.
inline std::string describe_endpoints(const FileRecord& record) {
  std::string out;
  for (const Endpoint& endpoint : record.endpoints) {
    out += std::string(to_string(endpoint.method)) + " " + endpoint.path + " " + endpoint.handler.value_or("-") + " " +
           std::to_string(endpoint.line) + " " + std::string(to_string(endpoint.source)) + "\n";
  }
  return out;
}

// The imports, one per line.
inline std::string describe_imports(const FileRecord& record) {
  std::string out;
  for (const std::string& module : record.imports) out += module + "\n";
  return out;
}

struct SnippetCase {
  const char* name;
  const char* source;
  const char* expected;
};

// Extracts each case's source as `language` and compares what `describe`
// makes of the record with the case's expectation.
inline void expect_descriptions(Language language, std::string (*describe)(const FileRecord&),
                                std::initializer_list<SnippetCase> cases) {
  for (const SnippetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(extract_snippet(language, c.source)), c.expected);
  }
}

}  // namespace tolvar::core
