// The direct walk over a syntax tree against the runtime's cursor, on any
// text in any grammar: the first byte picks the language, the rest is the
// file's text. A node found out of order, at another depth or with another
// position or alias ends the run.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
  std::uint32_t depth;
  bool operator==(const Step& other) const {
    return id == other.id && depth == other.depth && context[0] == other.context[0] &&
           context[1] == other.context[1] && context[2] == other.context[2] && context[3] == other.context[3];
  }
};

Step step(TSNode node, std::uint32_t depth) {
  return Step{node.id, {node.context[0], node.context[1], node.context[2], node.context[3]}, depth};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  if (size == 0) return 0;
  const std::optional<std::string_view> text = fuzz::text_of(data + 1, size - 1);
  if (!text) return 0;
  static core::ParserCache parsers;
  base::Result<TSParser*, base::ScanError> parser = parsers.parser_for(fuzz::language_of(data[0]));
  if (!parser) return 0;
  core::ParseBudget budget;
  budget.base = std::chrono::seconds(1);
  const core::TreeHandle tree = core::parse_text(*parser, *text, budget);
  if (!tree) return 0;
  const TSNode root = ts_tree_root_node(tree.get());
  std::vector<Step> direct;
  tolvar_walk_visible(
      root,
      [](void* out, TSNode node, std::uint32_t depth) {
        static_cast<std::vector<Step>*>(out)->push_back(step(node, depth));
        return true;
      },
      &direct);
  std::vector<Step> by_cursor;
  testing::cursor_walk(root, [&](TSNode node, std::uint32_t depth) { by_cursor.push_back(step(node, depth)); });
  if (direct != by_cursor) std::abort();
  return 0;
}
