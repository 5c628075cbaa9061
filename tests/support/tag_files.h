// Tagging a whole scan in a test, file after file, as the scan's workers tag
// the files they parsed.
#pragma once

#include "base/model.h"
#include "dict/matcher.h"

namespace tolvar::testing {

// Adds the dictionary tags to every file of `scan` and its symbols.
inline void tag_files(const dict::DictionaryMatcher& matcher, base::ScanResult& scan) {
  dict::FileTagger tagger(matcher);
  for (base::FileRecord& file : scan.files) tagger.tag(file);
}

}  // namespace tolvar::testing
