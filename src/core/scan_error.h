// The scanner's own error, whose messages are part of its definition.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tolvar::core {

enum class ScanErrorKind { Io, LanguageLoad, Parse, Walk, Other };

struct ScanError {
  ScanErrorKind kind = ScanErrorKind::Other;
  std::filesystem::path path;  // Io and Parse: the file
  std::string message;         // Io: the system's message; Walk: the walker's; else the text
  bool operator==(const ScanError&) const = default;
};

ScanError io_error(const std::filesystem::path& path, std::string system_message);
ScanError language_load_error(std::string message);
ScanError parse_error(const std::filesystem::path& path);
ScanError walk_error(std::string walker_message);
ScanError other_error(std::string message);

// The one-line display text: "io error at P: M", "tree-sitter language load
// failed: M", "parse failed for P", "walk error: M", or the message alone.
std::string display(const ScanError& error);

// The display text with the error's cause (the system's or the walker's
// message) as the next link of the chain.
base::Error to_error(const ScanError& error);

}  // namespace tolvar::core
