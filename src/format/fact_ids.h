// What the two machine formats number and count alike: the ids of a scan's
// files ("f0", "f1", ... in scan order) and symbols ("s0", ... across the
// files in order), and the tallies of the project line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/model.h"

namespace tolvar::format {

// The id of the record at `index` of its kind: `letter` and the index.
std::string fact_id(char letter, std::size_t index);

struct FactIds {
  std::vector<std::string> files;                 // by file index
  std::vector<std::vector<std::string>> symbols;  // by file index, then symbol index
};

// Made once per document: the reference lines repeat symbol ids.
FactIds fact_ids(const base::ScanResult& scan);

struct ProjectTally {
  std::uint64_t symbols = 0;
  std::uint64_t references = 0;
  std::uint64_t endpoints = 0;
};

ProjectTally project_tally(const base::ScanResult& scan);

}  // namespace tolvar::format
