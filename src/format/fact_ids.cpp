/*
 * Numbers a scan's files by their index and its symbols by one running counter across all files,
 * so symbol ids are unique in a document; project_tally sums symbol, endpoint and reference
 * counts.
 */
#include "format/fact_ids.h"

#include "format/number_text.h"

namespace tolvar::format {

std::string fact_id(char letter, std::size_t index) {
  std::string id(1, letter);
  append_number(id, index);
  return id;
}

FactIds fact_ids(const base::ScanResult& scan) {
  FactIds ids;
  ids.files.reserve(scan.files.size());
  ids.symbols.resize(scan.files.size());
  std::size_t next = 0;
  for (std::size_t f = 0; f < scan.files.size(); ++f) {
    ids.files.push_back(fact_id('f', f));
    ids.symbols[f].reserve(scan.files[f].symbols.size());
    // For files with two symbols and one symbol the ids are f0, f1 and [[s0, s1], [s2]].
    for (std::size_t s = 0; s < scan.files[f].symbols.size(); ++s) ids.symbols[f].push_back(fact_id('s', next++));
  }
  return ids;
}

ProjectTally project_tally(const base::ScanResult& scan) {
  ProjectTally tally;
  for (const base::FileRecord& file : scan.files) {
    tally.symbols += file.symbols.size();
    tally.endpoints += file.endpoints.size();
    for (const base::Symbol& symbol : file.symbols) tally.references += symbol.references.size();
  }
  return tally;
}

}  // namespace tolvar::format
