// The floor under a scan: walk the same files with the same extension and
// size rules, read each one and parse it with the same grammars, and do
// nothing else. Comparing a scan against this shows what extraction,
// resolution, manifests and rendering add on top of tree-sitter itself.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "core/scan_error.h"
#include "core/syntax/parse.h"
#include "core/scanner/scanner.h"
#include "base/text_file.h"
#include "core/syntax/ts_handles.h"
#include "core/walk/walk.h"

namespace {

namespace base = tolvar::base;
namespace core = tolvar::core;
namespace fs = std::filesystem;

struct Totals {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t skipped = 0;  // unreadable, not UTF-8, or no tree
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: bench_parse_only <root> [<list>]\n");
    return 2;
  }
  const fs::path root = argv[1];
  // the files parsed, one path a line, for a peer tool to be timed on
  std::FILE* list = nullptr;
  if (argc == 3) {
    list = std::fopen(argv[2], "wb");
    if (list == nullptr) {
      std::fprintf(stderr, "bench_parse_only: cannot write %s\n", argv[2]);
      return 2;
    }
  }
  const std::uint64_t max_file_size = core::ScanOptions{}.max_file_size;

  // One parser per language, made on first use, as the scanner does.
  std::array<core::ParserHandle, 6> parsers;
  Totals totals;
  std::optional<std::string> walk_failure;

  const auto start = std::chrono::steady_clock::now();
  core::walk(root, core::WalkSettings{}, [&](const core::WalkItem& item) {
    if (const auto* error = std::get_if<core::WalkError>(&item)) {
      walk_failure = error->message;
      return false;
    }
    const core::WalkEntry& entry = std::get<core::WalkEntry>(item);
    if (entry.type != fs::file_type::regular) return true;
    const std::optional<base::Language> language = core::language_from_path(entry.path);
    if (!language) return true;
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(entry.path, size_error);
    if (!size_error && size > max_file_size) return true;

    base::Result<std::string> text = base::read_text(entry.path);
    if (!text) {
      ++totals.skipped;
      return true;
    }
    core::ParserHandle& parser = parsers[static_cast<std::size_t>(*language)];
    if (!parser) {
      base::Result<core::ParserHandle, core::ScanError> made = core::make_parser(*language);
      if (!made) {
        walk_failure = core::display(made.error());
        return false;
      }
      parser = std::move(*made);
    }
    const core::TreeHandle tree(
        ts_parser_parse_string(parser.get(), nullptr, text->data(), static_cast<std::uint32_t>(text->size())));
    if (!tree) {
      ++totals.skipped;
      return true;
    }
    ++totals.files;
    totals.bytes += text->size();
    if (list != nullptr) std::fprintf(list, "%s\n", entry.path.c_str());
    return true;
  });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (list != nullptr && std::fclose(list) != 0) {
    std::fprintf(stderr, "bench_parse_only: cannot write %s\n", argv[2]);
    return 1;
  }

  if (walk_failure) {
    std::fprintf(stderr, "bench_parse_only: %s\n", walk_failure->c_str());
    return 1;
  }
  // One line of key=value pairs, easy for the driver script to pick apart.
  std::printf("files=%llu bytes=%llu skipped=%llu seconds=%.6f\n", static_cast<unsigned long long>(totals.files),
              static_cast<unsigned long long>(totals.bytes), static_cast<unsigned long long>(totals.skipped),
              elapsed.count());
  return 0;
}
