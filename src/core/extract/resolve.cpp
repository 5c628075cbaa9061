#include "core/extract/resolve.h"

#include <algorithm>
#include <cstdint>
#include <optional>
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

// One use bound to one definition, found by one thread and made into a
// Reference by another.
struct Binding {
  Definition definition;
  std::size_t from = 0;  // the using file
  std::uint64_t line = 0;
  std::size_t slot = 0;  // the reference's place among the definition's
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
  for (const auto& [using_file, file_uses] : uses) {
    const std::size_t f = using_file;  // clang 15 lets no lambda capture a structured binding
    // the file's references share one copy of its path
    std::optional<base::SharedPath> from;
    for (const base::SymbolUse& use : file_uses) {
      const auto found = index.find(use.name);
      if (found == index.end()) continue;
      for_each_target(files, found->second, f, use.line, [&](const Definition& definition) {
        if (!from) from = files[f].path;
        files[definition.file].symbols[definition.symbol].references.push_back(
            base::Reference{*from, std::nullopt, use.line});
      });
    }
  }
}

void resolve_references(std::vector<base::FileRecord>& files, std::size_t threads, const base::RunEach& run_each) {
  if (threads <= 1 || files.size() <= 1) {
    resolve_references(files);
    return;
  }
  const NameIndex index = index_definitions(files);

  // a few runs per thread even out runs that take longer
  const std::size_t runs = std::min(files.size(), threads * 4);
  std::vector<std::size_t> use_counts(files.size());
  std::vector<std::size_t> symbol_counts(files.size());
  std::vector<std::size_t> first_symbol(files.size() + 1, 0);  // of each file, numbered across all files
  for (std::size_t f = 0; f < files.size(); ++f) {
    use_counts[f] = files[f].uses.size();
    symbol_counts[f] = files[f].symbols.size();
    first_symbol[f + 1] = first_symbol[f] + symbol_counts[f];
  }

  // The bindings of the uses, by runs of using files with about as many
  // uses each, each run's in the order of its files and their uses.
  const std::vector<std::size_t> using_bounds = split_by_weight(use_counts, runs);
  std::vector<std::vector<Binding>> found(runs);
  std::vector<base::SharedPath> from_paths(files.size());  // of the using files that bind
  run_each(runs, [&](std::size_t u) {
    std::vector<Binding>& bindings = found[u];
    for (std::size_t f = using_bounds[u]; f < using_bounds[u + 1]; ++f) {
      // only this run reads the file's uses; they are freed by the thread
      // that read them
      const std::vector<base::SymbolUse> uses = std::move(files[f].uses);
      files[f].uses.clear();
      const std::size_t before = bindings.size();
      for (const base::SymbolUse& use : uses) {
        const auto candidates = index.find(use.name);
        if (candidates == index.end()) continue;
        for_each_target(files, candidates->second, f, use.line, [&](const Definition& definition) {
          bindings.push_back(Binding{definition, f, use.line, 0});
        });
      }
      // the file's references share one copy of its path
      if (bindings.size() > before) from_paths[f] = files[f].path;
    }
  });

  // Each binding's place among its definition's references, in the order
  // one thread appends them.
  std::vector<std::size_t> reference_counts(first_symbol.back(), 0);
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (std::size_t s = 0; s < symbol_counts[f]; ++s) {
      reference_counts[first_symbol[f] + s] = files[f].symbols[s].references.size();
    }
  }
  std::vector<std::size_t> run_starts(runs + 1, 0);  // the first binding of each run, counted across all runs
  for (std::size_t u = 0; u < runs; ++u) {
    for (Binding& binding : found[u]) {
      binding.slot = reference_counts[first_symbol[binding.definition.file] + binding.definition.symbol]++;
    }
    run_starts[u + 1] = run_starts[u] + found[u].size();
  }

  // Room for the references, by runs of defining files with about as many
  // symbols each; then the references, by runs of about as many bindings
  // each, as a few names take most of the uses.
  const std::vector<std::size_t> defining_bounds = split_by_weight(symbol_counts, runs);
  run_each(runs, [&](std::size_t d) {
    for (std::size_t f = defining_bounds[d]; f < defining_bounds[d + 1]; ++f) {
      for (std::size_t s = 0; s < symbol_counts[f]; ++s) {
        files[f].symbols[s].references.resize(reference_counts[first_symbol[f] + s]);
      }
    }
  });
  const std::size_t total = run_starts.back();
  const std::size_t making_runs = std::min(runs, total);
  run_each(making_runs, [&](std::size_t r) {
    const std::size_t begin = total * r / making_runs;
    const std::size_t end = total * (r + 1) / making_runs;
    // the run of found bindings that holds the first of this share
    std::size_t u = static_cast<std::size_t>(std::upper_bound(run_starts.begin(), run_starts.end(), begin) -
                                             run_starts.begin()) - 1;
    for (std::size_t b = begin; b < end; ++b) {
      while (b >= run_starts[u + 1]) ++u;
      const Binding& binding = found[u][b - run_starts[u]];
      base::Reference& reference =
          files[binding.definition.file].symbols[binding.definition.symbol].references[binding.slot];
      reference.from_file = from_paths[binding.from];
      reference.line = binding.line;
    }
  });
}

}  // namespace tolvar::core
