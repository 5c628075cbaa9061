#include "core/extract/resolve.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace tolvar::core {

namespace {

struct Definition {
  std::size_t file = 0;
  std::size_t symbol = 0;
};

// A common name defined in many places says little about which one a use
// means; beyond this many definitions a use from another file binds nothing.
constexpr std::size_t max_other_file_candidates = 3;

// Definitions by exact name, in file order then symbol order. The keys view
// the symbols' names, which stay put while references are added.
using NameIndex = std::unordered_map<std::string_view, std::vector<Definition>>;

NameIndex index_definitions(const std::vector<base::FileRecord>& files) {
  NameIndex index;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::vector<base::Symbol>& symbols = files[f].symbols;
    for (std::size_t s = 0; s < symbols.size(); ++s) index[symbols[s].name].push_back(Definition{f, s});
  }
  return index;
}

void bind_use(std::vector<base::FileRecord>& files, const std::vector<Definition>& candidates, std::size_t f,
              const base::SymbolUse& use) {
  const auto symbol_of = [&](const Definition& definition) -> base::Symbol& {
    return files[definition.file].symbols[definition.symbol];
  };
  const auto add_reference = [&](const Definition& definition) {
    symbol_of(definition).references.push_back(base::Reference{files[f].path, std::nullopt, use.line});
  };
  // candidates are in file order, so the using file's own ones are one run
  const auto [first, last] = std::equal_range(candidates.begin(), candidates.end(), Definition{f, 0},
                                              [](const Definition& a, const Definition& b) { return a.file < b.file; });
  bool bound_here = false;
  for (auto it = first; it != last; ++it) {
    if (symbol_of(*it).line == use.line) continue;
    add_reference(*it);
    bound_here = true;
  }
  if (bound_here || candidates.size() > max_other_file_candidates) return;
  for (const Definition& definition : candidates) {
    if (definition.file != f) add_reference(definition);
  }
}

}  // namespace

void resolve_references(std::vector<base::FileRecord>& files) {
  const NameIndex index = index_definitions(files);
  std::vector<std::pair<std::size_t, std::vector<base::SymbolUse>>> uses;
  uses.reserve(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    uses.emplace_back(f, std::move(files[f].uses));
    files[f].uses.clear();
  }
  for (const auto& [f, file_uses] : uses) {
    for (const base::SymbolUse& use : file_uses) {
      const auto found = index.find(use.name);
      if (found != index.end()) bind_use(files, found->second, f, use);
    }
  }
}

}  // namespace tolvar::core
