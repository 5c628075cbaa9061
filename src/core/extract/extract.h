// Syntax-tree extraction: symbols, doc comments, imports, name uses, JSX tags.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "base/model.h"

namespace tolvar::core {

// Fills symbols, imports, semantic_tags, endpoints and uses of `record` from
// the tree of one file. `root` is the scan root (the Next.js rule reads the
// path below it). Leaves the symbols' file empty. Never fails.
void extract_file(base::Language language, TSNode root_node, std::string_view source, const std::filesystem::path& root,
                  base::FileRecord& record);

// The class of a PHP object_creation_expression: the first "name" or
// "qualified_name" child, after its last backslash; none without one.
std::optional<std::string> php_new_class_name(TSNode node, std::string_view source);

// The text after the last "." (whole text without one; empty after a final ".").
std::string_view last_dot_segment(std::string_view text);

// True when the last dot segment starts with an ASCII capital letter.
bool is_component_name(std::string_view text);

}  // namespace tolvar::core
