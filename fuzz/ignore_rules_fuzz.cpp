// Ignore files and include/exclude globs: the input holds pattern lines, then
// a line "--", then paths to match against them (a trailing "/" marks a
// directory).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/walk/glob.h"
#include "core/walk/ignore_rules.h"
#include "fuzz/fuzz_text.h"

namespace {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  const std::string_view input = fuzz::bytes_of(data, size);
  const std::size_t split = input.find("\n--\n");
  const std::string_view patterns = input.substr(0, split);
  const std::string_view paths = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);

  // the ignore-file reader: whole text, every line
  const core::IgnoreRules rules = core::parse_ignore_rules(patterns);
  // the override globs: one pattern per argument, errors reported
  std::vector<core::Glob> globs;
  for (std::string_view line : split_lines(patterns)) {
    base::Result<std::optional<core::Glob>, std::string> glob = core::parse_glob(line);
    if (glob && *glob) globs.push_back(std::move(**glob));
  }

  for (std::string_view line : split_lines(paths)) {
    const bool is_dir = !line.empty() && line.back() == '/';
    if (is_dir) line.remove_suffix(1);
    (void)core::match_ignore_rules(rules, line, is_dir);
    for (const core::Glob& glob : globs) (void)core::glob_matches(glob, line, is_dir);
  }
  return 0;
}
