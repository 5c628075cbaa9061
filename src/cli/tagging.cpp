#include "cli/tagging.h"

#include <algorithm>
#include <span>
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

}  // namespace tolvar::cli
