// Reading one dictionary document from YAML text.
#pragma once

#include <string_view>

#include "base/result.h"
#include "dict/dictionary.h"

namespace tolvar::dict {

// One YAML document to a Dictionary (an empty name stays empty). Fails with
// one message: the node's path and ": " (none for the top node), what went
// wrong, and " at line L column C" unless the node starts at line 1 column 1;
// or the YAML parser's own message for text that is not well-formed.
base::Result<Dictionary> dictionary_from_yaml(std::string_view text);

}  // namespace tolvar::dict
