// Choosing and loading the dictionaries of one scan: a dictionary directory
// (or file) when one is given or found, else the built-in set.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "base/warn.h"
#include "dict/builtin.h"
#include "dict/dictionary.h"

namespace tolvar::dict {

// The text of one document with `fallback` as the name when the document's
// is empty. Fails with the context "parsing dictionary " + fallback.
base::Result<Dictionary> parse_dictionary_text(std::string_view fallback, std::string_view text);

// One dictionary file; an empty name becomes "folder/stem" of the path.
// Fails with the context "reading dictionary " or "parsing dictionary " + path.
base::Result<Dictionary> load_dictionary_file(const std::filesystem::path& path);

// Every regular *.yml / *.yaml file below `dir` (or `dir` itself when it is
// such a file), any depth: depth first, each directory's entries by the bytes
// of their names; links are neither loaded nor entered below `dir`. The first file that fails fails the
// whole load with that file's error, and so does a folder that cannot be
// opened for want of descriptors (once none comes back); a folder that
// cannot be read for another reason is passed over.
base::Result<DictionarySet> load_dictionary_dir(const std::filesystem::path& dir);

// The built-in texts in order; one that does not parse is left out with the
// line "tolvar: skip embedded dictionary <name>: <error>" on `warn`.
DictionarySet load_embedded_dictionaries(std::span<const EmbeddedDictionary> files, const base::Warn& warn);

// The dictionary directory: TOLVAR_DICT_DIR when it is text naming an
// existing path, else "dictionaries" in the working directory, else beside
// the running program; none when nothing exists. Never fails.
std::optional<std::filesystem::path> find_dict_dir();

// The set one scan uses: the dictionaries of `dict_dir` (when absent, of
// find_dict_dir()) when it exists and yields any, else the built-in set.
// Fails with the context "loading dictionaries from " + the directory.
base::Result<DictionarySet> load_dictionaries(const std::optional<std::filesystem::path>& dict_dir,
                                              const base::Warn& warn = base::warn_to_stderr);

}  // namespace tolvar::dict
