/*
 * Builds the server once from the tool table, the chosen dictionary directory and a parse pool
 * sized to the usable processors.
 */
#include "cli/mcp/tolvar_server.h"

#include <utility>

#include "base/os.h"

namespace tolvar::cli::mcp {

TolvarServer make_server(std::optional<std::filesystem::path> dict_dir) {
  return TolvarServer{make_tool_table(), std::move(dict_dir),
                      std::make_shared<base::WorkPool>(base::usable_processor_count()), {}};
}

}  // namespace tolvar::cli::mcp
