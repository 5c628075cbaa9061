// The sink of warning lines: problems that do not stop the work.
#pragma once

#include <functional>
#include <string_view>

namespace tolvar::base {

// Receives each warning line, without its line feed.
using Warn = std::function<void(std::string_view line)>;

// Writes the line and a line feed to standard error in one call.
void warn_to_stderr(std::string_view line);

}  // namespace tolvar::base
