// The `mcp` command: the protocol served on standard input and output.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace tolvar::cli::mcp {

// Performs the handshake, then answers every line on a pool of one thread
// per usable processor, each answer written whole and flushed as soon as it
// is ready. Returns when standard input has ended and every call read before
// has been answered; or, once the client has gone (a reply cannot be
// written, or the reading end of standard output has closed), when the calls
// already running have stopped at their scans' next file, the others dropped.
// Fails during the handshake, with its failure text, or when the worker
// threads cannot be started.
base::Result<void> run_mcp_server(std::optional<std::filesystem::path> dict_dir);

}  // namespace tolvar::cli::mcp
