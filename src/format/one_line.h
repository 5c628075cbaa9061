// Values written into documents that are read line by line: a line break
// inside a value (a directory named with one, a description or a command
// spread over lines, a CR left in a comment) would end its line early and
// start one the project wrote rather than we did.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvar::format {

// Appends `text` with every CR and LF turned into a space.
inline void append_one_line(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
  }
}

// Appends `line` as append_one_line does, then the line feed that ends it.
inline void append_line(std::string& out, std::string_view line) {
  append_one_line(out, line);
  out += '\n';
}

}  // namespace tolvar::format
