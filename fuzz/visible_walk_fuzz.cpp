// The direct walk over a syntax tree against the runtime's cursor, on any
// text in any grammar: the first byte picks the language and which symbols
// a filtered walk asks for, the rest is the file's text. A node found out of
// order, at another depth, with another position, alias or symbol, or with
// another shallowest depth since the previous call ends the run.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/syntax/parse.h"
#include "core/syntax/visible_walk.h"
#include "fuzz/fuzz_text.h"
#include "tests/support/cursor_walk.h"

namespace {

// The node's identity and everything its position and alias are made of.
struct Step {
  const void* id;
  std::uint32_t context[4];
  TSSymbol symbol;
  std::uint32_t depth;
  std::uint32_t shallowest;
  bool operator==(const Step& other) const {
    return id == other.id && symbol == other.symbol && depth == other.depth && shallowest == other.shallowest &&
           context[0] == other.context[0] && context[1] == other.context[1] && context[2] == other.context[2] &&
           context[3] == other.context[3];
  }
};

Step step(TSNode node, TSSymbol symbol, std::uint32_t depth, std::uint32_t shallowest) {
  return Step{node.id, {node.context[0], node.context[1], node.context[2], node.context[3]}, symbol, depth, shallowest};
}

std::vector<Step> direct_walk(TSNode root, const bool* wanted, std::uint32_t wanted_count) {
  std::vector<Step> steps;
  tolvar_walk_visible(
      root, wanted, wanted_count,
      [](void* out, TSNode node, TSSymbol symbol, std::uint32_t depth, std::uint32_t shallowest) {
        static_cast<std::vector<Step>*>(out)->push_back(step(node, symbol, depth, shallowest));
        return true;
      },
      &steps);
  return steps;
}

// The cursor's nodes the table asks for, each with the smallest depth met
// since the one before.
std::vector<Step> cursor_steps(TSNode root, const std::vector<bool>& wanted) {
  std::vector<Step> steps;
  std::uint32_t shallowest = UINT32_MAX;
  tolvar::testing::cursor_walk(root, [&](TSNode node, std::uint32_t depth) {
    shallowest = std::min(shallowest, depth);
    const TSSymbol symbol = ts_node_symbol(node);
    if (symbol < wanted.size() && !wanted[symbol]) return;
    steps.push_back(step(node, symbol, depth, shallowest));
    shallowest = UINT32_MAX;
  });
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  if (size == 0) return 0;
  const std::optional<std::string_view> text = fuzz::text_of(data + 1, size - 1);
  if (!text) return 0;
  static core::ParserCache parsers;
  base::Result<TSParser*, core::ScanError> parser = parsers.parser_for(fuzz::language_of(data[0]));
  if (!parser) return 0;
  core::ParseBudget budget;
  budget.base = std::chrono::seconds(1);
  const core::TreeHandle tree = core::parse_text(*parser, *text, budget);
  if (!tree) return 0;
  const TSNode root = ts_tree_root_node(tree.get());
  if (direct_walk(root, nullptr, 0) != cursor_steps(root, {})) std::abort();

  // every `stride`th symbol, over a table that may stop short of the
  // grammar's last symbol (those beyond it count as asked for)
  const std::uint32_t count = ts_language_symbol_count(ts_tree_language(tree.get()));
  const std::uint32_t stride = 2U + (data[0] >> 4U) % 5U;
  std::vector<bool> wanted((data[0] & 8U) != 0 ? count / 2 : count);
  for (std::size_t symbol = 0; symbol < wanted.size(); ++symbol) wanted[symbol] = symbol % stride == 0;
  const std::unique_ptr<bool[]> table = std::make_unique<bool[]>(wanted.size() + 1);
  for (std::size_t symbol = 0; symbol < wanted.size(); ++symbol) table[symbol] = wanted[symbol];
  if (direct_walk(root, table.get(), static_cast<std::uint32_t>(wanted.size())) != cursor_steps(root, wanted)) {
    std::abort();
  }
  return 0;
}
