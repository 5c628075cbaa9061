// The file-context tool: the context index of a scan narrowed to one file.
#pragma once

#include <filesystem>

#include "cli/mcp/scan_step.h"
#include "cli/mcp/tool_args.h"

namespace tolvar::cli::mcp {

// Scans the project, finds the record that is the same file on disk as
// `args.file` (relative to the root unless absolute) and renders the context
// index of a result holding only that record. Fails like scan_tagged, or with
// -32602 "file `<file>` not found in scan", <file> exactly as sent.
ToolResult tolvar_get_file_context(const TolvarServer& server, const FileArgs& args);

// The system's canonical form of `path`, or the path itself when that fails.
std::filesystem::path canonical_or_raw(const std::filesystem::path& path);

// Equal component by component, each compared byte for byte.
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tolvar::cli::mcp
