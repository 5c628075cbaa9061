#include "core/extract/resolve.h"

#include <algorithm>
#include <cstdint>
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

// Calls `bind(definition)` for each definition that a use on `line` of file
// `f` binds to, in candidate order. Reads the definitions' lines only.
template <typename Bind>
void for_each_target(const std::vector<base::FileRecord>& files, const std::vector<Definition>& candidates,
                     std::size_t f, std::uint64_t line, Bind&& bind) {
  // candidates are in file order, so the using file's own ones are one run
  const auto [first, last] = std::equal_range(candidates.begin(), candidates.end(), Definition{f, 0},
                                              [](const Definition& a, const Definition& b) { return a.file < b.file; });
  bool bound_here = false;
  for (auto it = first; it != last; ++it) {
    if (files[it->file].symbols[it->symbol].line == line) continue;
    bind(*it);
    bound_here = true;
  }
  if (bound_here || candidates.size() > max_other_file_candidates) return;
  for (const Definition& definition : candidates) {
    if (definition.file != f) bind(definition);
  }
}

// One use bound to one definition, found by a worker and turned into a
// Reference by another.
struct Binding {
  std::size_t file = 0;    // of the definition
  std::size_t symbol = 0;  // in that file
  std::size_t from = 0;    // the using file
  std::uint64_t line = 0;
};

// `count` runs over `weights` (one per item, in order), each run a range of
// items of about the same total weight: run r is [bounds[r], bounds[r + 1]).
std::vector<std::size_t> split_by_weight(const std::vector<std::size_t>& weights, std::size_t count) {
  std::size_t total = 0;
  for (const std::size_t weight : weights) total += weight;
  std::vector<std::size_t> bounds(count + 1, weights.size());
  bounds[0] = 0;
  std::size_t run = 1;
  std::size_t sum = 0;
  for (std::size_t i = 0; i < weights.size() && run < count; ++i) {
    sum += weights[i];
    // the run ends once it holds its share of the whole
    while (run < count && sum * count >= total * run) bounds[run++] = i + 1;
  }
  return bounds;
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
      if (found == index.end()) continue;
      for_each_target(files, found->second, f, use.line, [&files, f, &use](const Definition& definition) {
        files[definition.file].symbols[definition.symbol].references.push_back(
            base::Reference{files[f].path, std::nullopt, use.line});
      });
    }
  }
}

void resolve_references(std::vector<base::FileRecord>& files, std::size_t threads, const RunEach& run_each) {
  if (threads <= 1 || files.size() <= 1) {
    resolve_references(files);
    return;
  }
  const NameIndex index = index_definitions(files);

  // a few runs per thread even out runs that take longer
  const std::size_t runs = std::min(files.size(), threads * 4);
  std::vector<std::size_t> use_counts(files.size());
  std::vector<std::size_t> symbol_counts(files.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    use_counts[f] = files[f].uses.size();
    symbol_counts[f] = files[f].symbols.size();
  }
  // runs of using files with about as many uses each, and runs of defining
  // files with about as many symbols each
  const std::vector<std::size_t> using_bounds = split_by_weight(use_counts, runs);
  const std::vector<std::size_t> defining_bounds = split_by_weight(symbol_counts, runs);
  std::vector<std::size_t> defining_run(files.size());
  for (std::size_t r = 0; r < runs; ++r) {
    for (std::size_t f = defining_bounds[r]; f < defining_bounds[r + 1]; ++f) defining_run[f] = r;
  }

  // found[u][d]: the bindings of the uses in using run u to the definitions
  // in defining run d, in the order of the using files and their uses
  std::vector<std::vector<std::vector<Binding>>> found(runs);
  run_each(runs, [&](std::size_t u) {
    std::vector<std::vector<Binding>>& bindings = found[u];
    bindings.resize(runs);
    for (std::size_t f = using_bounds[u]; f < using_bounds[u + 1]; ++f) {
      // only this run reads the file's uses; they are freed here, by the
      // thread that read them
      const std::vector<base::SymbolUse> uses = std::move(files[f].uses);
      files[f].uses.clear();
      for (const base::SymbolUse& use : uses) {
        const auto candidates = index.find(use.name);
        if (candidates == index.end()) continue;
        for_each_target(files, candidates->second, f, use.line, [&](const Definition& definition) {
          bindings[defining_run[definition.file]].push_back(
              Binding{definition.file, definition.symbol, f, use.line});
        });
      }
    }
  });

  // each defining run takes its bindings from the using runs in order, so
  // every symbol gets its references in the order one thread gives them
  run_each(runs, [&](std::size_t d) {
    const std::size_t first_file = defining_bounds[d];
    const auto slot = [&](const Binding& binding) -> base::Symbol& { return files[binding.file].symbols[binding.symbol]; };
    std::vector<std::size_t> first_symbol(defining_bounds[d + 1] - first_file + 1, 0);
    for (std::size_t f = first_file; f < defining_bounds[d + 1]; ++f) {
      first_symbol[f - first_file + 1] = first_symbol[f - first_file] + files[f].symbols.size();
    }
    std::vector<std::size_t> counts(first_symbol.back(), 0);
    for (std::size_t u = 0; u < runs; ++u) {
      for (const Binding& binding : found[u][d]) ++counts[first_symbol[binding.file - first_file] + binding.symbol];
    }
    for (std::size_t f = first_file; f < defining_bounds[d + 1]; ++f) {
      std::vector<base::Symbol>& symbols = files[f].symbols;
      for (std::size_t s = 0; s < symbols.size(); ++s) {
        const std::size_t count = counts[first_symbol[f - first_file] + s];
        if (count > 0) symbols[s].references.reserve(symbols[s].references.size() + count);
      }
    }
    for (std::size_t u = 0; u < runs; ++u) {
      std::vector<Binding>& bindings = found[u][d];
      for (const Binding& binding : bindings) {
        slot(binding).references.push_back(base::Reference{files[binding.from].path, std::nullopt, binding.line});
      }
      std::vector<Binding>().swap(bindings);
    }
  });
}

}  // namespace tolvar::core
