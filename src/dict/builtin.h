// The built-in dictionaries, carried inside the program.
#pragma once

#include <span>
#include <string_view>

namespace tolvar::dict {

struct EmbeddedDictionary {
  std::string_view name;  // path below dictionaries/, such as "components/html-semantic.yaml"
  std::string_view text;  // the file's bytes
};

// The built-in dictionary files in the order the built-in set walks them.
std::span<const EmbeddedDictionary> builtin_dictionaries();

}  // namespace tolvar::dict
