/*
 * Builds ScanError values, filling only the fields each kind uses, and renders them. display gives
 * the one-line text, and to_error wraps that text in a base::Error chain, adding a second link for
 * kinds that carry an outside cause.
 */
#include "core/scan_error.h"

#include <utility>

#include "base/path_text.h"

namespace tolvar::core {

ScanError io_error(const std::filesystem::path& path, std::string system_message) {
  return ScanError{ScanErrorKind::Io, path, std::move(system_message)};
}

ScanError language_load_error(std::string message) {
  return ScanError{ScanErrorKind::LanguageLoad, {}, std::move(message)};
}

ScanError parse_error(const std::filesystem::path& path) {
  // A parse error carries no message; its display is built from the path alone.
  return ScanError{ScanErrorKind::Parse, path, {}};
}

ScanError walk_error(std::string walker_message) {
  return ScanError{ScanErrorKind::Walk, {}, std::move(walker_message)};
}

ScanError other_error(std::string message) {
  return ScanError{ScanErrorKind::Other, {}, std::move(message)};
}

std::string display(const ScanError& error) {
  switch (error.kind) {
    case ScanErrorKind::Io:
      return "io error at " + base::path_display(error.path) + ": " + error.message;
    case ScanErrorKind::LanguageLoad:
      return "tree-sitter language load failed: " + error.message;
    case ScanErrorKind::Parse:
      return "parse failed for " + base::path_display(error.path);
    case ScanErrorKind::Walk:
      return "walk error: " + error.message;
    case ScanErrorKind::Other:
      return error.message;
  }
  // Reached only for a kind value outside the named enumerators, such as one cast from an integer.
  return error.message;
}

base::Error to_error(const ScanError& error) {
  base::Error chain = base::make_error(display(error));
  // For Io and Walk, the system's or the walker's message appears inside the display text and
  // again as its own link: "io error at P: denied", then "denied".
  if (error.kind == ScanErrorKind::Io || error.kind == ScanErrorKind::Walk) {
    chain.messages.push_back(error.message);
  }
  return chain;
}

}  // namespace tolvar::core
