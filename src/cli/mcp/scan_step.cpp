#include "cli/mcp/scan_step.h"

#include <utility>

#include "base/scan_error.h"
#include "core/scanner/scanner.h"
#include "cli/tagging.h"

namespace tolvar::cli::mcp {

namespace fs = std::filesystem;

fs::path path_from_argument(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

core::Result<core::ScanResult, RpcError> scan_tagged(const TolvarServer& server, const std::string& root) {
  core::Result<core::ScanResult, core::ScanError> scanned = [&] {
    // a scanner per call: its parser cache is not shared between threads
    core::Scanner scanner({}, core::warn_to_stderr, server.parse_pool);
    return core::scan_project(scanner, path_from_argument(root));
  }();
  if (!scanned) return core::fail(RpcError{internal_error_code, "scan failed: " + core::display(scanned.error())});

  if (core::Result<void> tagged = tag_with_dictionaries(*scanned, server.dict_dir, *server.parse_pool); !tagged) {
    return core::fail(RpcError{internal_error_code, "loading dictionaries: " + core::outermost(tagged.error())});
  }
  return std::move(*scanned);
}

}  // namespace tolvar::cli::mcp
