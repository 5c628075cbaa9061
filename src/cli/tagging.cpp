/*
 * Loads the dictionaries once and keeps loader warnings and any load error until finish(), which
 * replays the warnings before returning the error. A loaded, non-empty set becomes one matcher
 * shared by one tagger per worker, and hook() hands each record to its worker's tagger.
 */
#include "cli/tagging.h"

#include <string_view>
#include <utility>

#include "dict/loader.h"
#include "dict/matcher.h"

namespace tolvar::cli {

ScanTagging::ScanTagging(const std::optional<std::filesystem::path>& dict_dir, std::size_t workers) {
  base::Result<dict::DictionarySet> dictionaries =
      dict::load_dictionaries(dict_dir, [this](std::string_view line) { warnings_.emplace_back(line); });
  if (!dictionaries) {
    failure_ = dictionaries.error();
    return;
  }
  // An empty set leaves matcher_ null, so hook() returns an empty hook.
  if (dictionaries->empty()) return;
  matcher_ = std::make_unique<const dict::DictionaryMatcher>(std::move(*dictionaries));
  taggers_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker) taggers_.emplace_back(*matcher_);
}

ScanTagging::~ScanTagging() = default;

core::RecordHook ScanTagging::hook() {
  if (!matcher_) return {};
  // at() throws for a worker index at or above the worker count given to the constructor.
  return [this](base::FileRecord& record, std::size_t worker) { taggers_.at(worker).tag(record); };
}

base::Result<void> ScanTagging::finish(const base::Warn& warn) {
  for (const std::string& line : warnings_) warn(line);
  // Cleared so a second call does not repeat them.
  warnings_.clear();
  if (failure_) return base::fail(*failure_);
  return base::ok();
}

}  // namespace tolvar::cli
