/*
 * Runs the scan that begins each tool call, turning its failures into -32603 errors: a scan error
 * shown through core::display, a dictionary failure by its outermost message. The client-gone
 * check serves the scan as its stop hook and is checked once more afterwards.
 */
#include "cli/mcp/scan_step.h"

#include <utility>
#include <variant>

#include "cli/pipeline.h"
#include "core/scan_error.h"

namespace tolvar::cli::mcp {

namespace fs = std::filesystem;

// The bytes are copied unchanged into a u8string, so the path reads them as UTF-8.
fs::path path_from_argument(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

base::Result<base::ScanResult, RpcError> scan_tagged(const TolvarServer& server, const std::string& root) {
  core::ScanOptions options;
  // an answer nobody can read is not worth the rest of the scan
  options.stop = server.client_gone;
  base::Result<base::ScanResult, PipelineError> scanned =
      scan_and_tag(path_from_argument(root), std::move(options), server.parse_pool, server.dict_dir);
  if (!scanned) {
    if (const core::ScanError* error = std::get_if<core::ScanError>(&scanned.error())) {
      return base::fail(RpcError{internal_error_code, "scan failed: " + core::display(*error)});
    }
    return base::fail(RpcError{internal_error_code,
                               "loading dictionaries: " + base::outermost(std::get<base::Error>(scanned.error()))});
  }
  // nor the rendering of what it found
  if (server.client_gone && server.client_gone()) return base::fail(RpcError{internal_error_code, "client gone"});
  return std::move(*scanned);
}

}  // namespace tolvar::cli::mcp
