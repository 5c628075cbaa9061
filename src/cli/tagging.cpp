#include "cli/tagging.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <utility>

#include "dict/loader.h"
#include "dict/matcher.h"

namespace tolvar::cli {

base::Result<void> tag_with_dictionaries(base::ScanResult& scan, const std::optional<std::filesystem::path>& dict_dir,
                                         core::WorkPool& pool) {
  base::Result<dict::DictionarySet> dictionaries = dict::load_dictionaries(dict_dir);
  if (!dictionaries) return base::fail(dictionaries.error());
  if (dictionaries->empty()) return base::ok();
  const dict::DictionaryMatcher matcher(std::move(*dictionaries));

  // a few runs per worker evens out runs that take longer; neighbours stay
  // together because the files of one directory share their segment tags
  const std::span<base::FileRecord> files(scan.files);
  const std::size_t runs = std::min(files.size(), pool.size() == 1 ? std::size_t{1} : pool.size() * 4);
  if (runs <= 1) {
    matcher.tag_files(files);
    return base::ok();
  }
  pool.run_each(runs, [&](std::size_t run, std::size_t) {
    const std::size_t begin = files.size() * run / runs;
    const std::size_t end = files.size() * (run + 1) / runs;
    matcher.tag_files(files.subspan(begin, end - begin));
  });
  return base::ok();
}

ScanTagging::ScanTagging(const std::optional<std::filesystem::path>& dict_dir, std::size_t workers) {
  base::Result<dict::DictionarySet> dictionaries =
      dict::load_dictionaries(dict_dir, [this](std::string_view line) { warnings_.emplace_back(line); });
  if (!dictionaries) {
    failure_ = dictionaries.error();
    return;
  }
  if (dictionaries->empty()) return;
  matcher_ = std::make_unique<const dict::DictionaryMatcher>(std::move(*dictionaries));
  taggers_.reserve(workers);
  for (std::size_t worker = 0; worker < workers; ++worker) taggers_.emplace_back(*matcher_);
}

ScanTagging::~ScanTagging() = default;

core::RecordHook ScanTagging::hook() {
  if (!matcher_) return {};
  return [this](base::FileRecord& record, std::size_t worker) { taggers_.at(worker).tag(record); };
}

base::Result<void> ScanTagging::finish(const base::Warn& warn) {
  for (const std::string& line : warnings_) warn(line);
  warnings_.clear();
  if (failure_) return base::fail(*failure_);
  return base::ok();
}

}  // namespace tolvar::cli
