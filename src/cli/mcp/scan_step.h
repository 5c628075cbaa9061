// The first step of every tool call: a fresh scan of the project, tagged
// with the convention dictionaries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/model.h"
#include "base/result.h"
#include "cli/mcp/json_rpc.h"
#include "cli/mcp/tolvar_server.h"

namespace tolvar::cli::mcp {

// Scans `root` exactly as given (a relative root is taken from the server's
// working directory) with the default scan options, then loads the server's
// dictionaries and tags the result. Fails with -32603 "scan failed: <error>"
// or "loading dictionaries: <outermost message>"; and with an error no one
// reads once the client has gone, the scan stopped at its next file.
base::Result<base::ScanResult, RpcError> scan_tagged(const TolvarServer& server, const std::string& root);

// The root text as a path; UTF-8 on every platform.
std::filesystem::path path_from_argument(const std::string& text);

}  // namespace tolvar::cli::mcp
