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
inline base::FileRecord extract_snippet(base::Language language, std::string_view text,
                                  const std::filesystem::path& path = "snippet") {
  base::Result<ParserHandle, core::ScanError> parser = make_parser(language);
  EXPECT_TRUE(parser);
  if (!parser) return {};
  base::Result<base::FileRecord, core::ScanError> record = parse_and_extract(parser->get(), language, path, text, "");
  EXPECT_TRUE(record);
  return record ? std::move(*record) : base::FileRecord{};
}

// "kind name line:column", one line per symbol.
inline std::string describe_symbols(const base::FileRecord& record) {
  std::string out;
  for (const base::Symbol& symbol : record.symbols) {
    out += std::string(base::to_string(symbol.kind)) + " " + symbol.name + " " + std::to_string(symbol.line) + ":" +
           std::to_string(symbol.column) + "\n";
  }
  return out;
}

// "name: doc" for each symbol with a doc comment, "name: -" for the others.
inline std::string describe_docs(const base::FileRecord& record) {
  std::string out;
  for (const base::Symbol& symbol : record.symbols) out += symbol.name + ": " + symbol.doc_comment.value_or("-") + "\n";
  return out;
}

// "kind name line", one line per use.
inline std::string describe_uses(const base::FileRecord& record) {
  std::string out;
  for (const base::SymbolUse& use : record.uses) {
    out += std::string(base::to_string(use.kind)) + " " + use.name + " " + std::to_string(use.line) + "\n";
  }
  return out;
}

// "METHOD path handler line source", one line per endpoint; "-" for no handler.
inline std::string describe_endpoints(const base::FileRecord& record) {
  std::string out;
  for (const base::Endpoint& endpoint : record.endpoints) {
    out += std::string(base::to_string(endpoint.method)) + " " + endpoint.path + " " + endpoint.handler.value_or("-") + " " +
           std::to_string(endpoint.line) + " " + std::string(base::to_string(endpoint.source)) + "\n";
  }
  return out;
}

// The imports, one per line.
inline std::string describe_imports(const base::FileRecord& record) {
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
inline void expect_descriptions(base::Language language, std::string (*describe)(const base::FileRecord&),
                                std::initializer_list<SnippetCase> cases) {
  for (const SnippetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(extract_snippet(language, c.source)), c.expected);
  }
}

}  // namespace tolvar::core
