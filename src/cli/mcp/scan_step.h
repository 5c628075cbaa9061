// The first step of every tool call: a fresh scan of the project, tagged
// with the convention dictionaries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/model.h"
#include "base/result.h"
#include "cli/mcp/json_rpc.h"

namespace tolvar::cli::mcp {

// What every tool call reads of the server; fixed when the server starts.
struct ToolEnvironment {
  std::optional<std::filesystem::path> dict_dir;  // none: searched again by every load
};

// A tool's answer: the text of its single content item, or the call's error.
using ToolResult = core::Result<std::string, RpcError>;

// Scans `root` exactly as given (a relative root is taken from the server's
// working directory) with the default scan options, then loads the
// dictionaries and tags the result. Fails with -32603 "scan failed: <error>"
// or "loading dictionaries: <outermost message>".
core::Result<core::ScanResult, RpcError> scan_tagged(const ToolEnvironment& environment, const std::string& root);

// The root text as a path; UTF-8 on every platform.
std::filesystem::path path_from_argument(const std::string& text);

}  // namespace tolvar::cli::mcp
