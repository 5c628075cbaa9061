// The server object: built once when serving starts and only read
// afterwards, by any number of calls at once, so it needs no lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/work_pool.h"
#include "cli/mcp/tool_table.h"

namespace tolvar::cli::mcp {

struct TolvarServer {
  std::vector<ToolEntry> tool_router;             // the seven tools, looked up by exact name
  std::optional<std::filesystem::path> dict_dir;  // none: every dictionary load searches again
  // parses for every call's scan: calls side by side share its threads
  // instead of each starting as many again
  std::shared_ptr<base::WorkPool> parse_pool;
  // true once no answer can reach the client any more, and from then on; a
  // call's scan asks before each file and stops. None: the client never goes.
  std::function<bool()> client_gone;
};

// The seven tools and the dictionary directory chosen at start.
TolvarServer make_server(std::optional<std::filesystem::path> dict_dir);

}  // namespace tolvar::cli::mcp
