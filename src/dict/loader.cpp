#include "dict/loader.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/brief_descriptors.h"
#include "base/os.h"
#include "base/path_text.h"
#include "base/text_file.h"
#include "base/utf8.h"
#include "dict/reader.h"

namespace tolvar::dict {

namespace fs = std::filesystem;

namespace {

bool is_dictionary_extension(const fs::path& file_name) {
  // extension() already gives ".yaml" no extension, as a hidden file's name
  const fs::path::string_type extension = file_name.extension().native();
  return extension == fs::path(".yml").native() || extension == fs::path(".yaml").native();
}

// A component that names a folder, not a drive, a root, "." or "..".
bool is_plain_name(const fs::path& component) {
  return !component.empty() && !component.has_root_path() && component != "." && component != "..";
}

// "folder/stem" of a dictionary file, or whichever of the two is usable.
std::string fallback_name(const fs::path& path) {
  std::vector<fs::path> components(path.begin(), path.end());
  std::string stem;
  std::string folder;
  if (!components.empty()) stem = base::path_text(components.back().stem()).value_or("");
  if (components.size() >= 2 && is_plain_name(components[components.size() - 2])) {
    folder = base::path_text(components[components.size() - 2]).value_or("");
  }
  if (!folder.empty() && !stem.empty()) return folder + "/" + stem;
  return folder.empty() ? stem : folder;
}

// Whether something exists at `path`, links followed.
bool exists_at(const fs::path& path) {
  std::error_code error;
  (void)fs::status(path, error);
  return !error;
}

// The entries of one directory sorted by the bytes of their names. The load
// order decides which of two tags with one label survives, so it must not
// depend on the order in which the file system happens to list the entries.
// A directory that cannot be read lists nothing, but one that could not be
// opened for want of a descriptor fails: passing it over would load another
// set than the folder holds and tag the scan with it.
base::Result<std::vector<fs::directory_entry>> list_directory(const fs::path& dir) {
  base::Result<fs::directory_iterator, std::error_code> opened =
      base::open_when_descriptors_come_back([&dir]() -> base::Result<fs::directory_iterator, std::error_code> {
        std::error_code error;
        fs::directory_iterator it(dir, error);
        if (error) return base::fail(error);
        return it;
      });
  if (!opened) {
    if (base::is_out_of_descriptors(opened.error())) return base::fail(base::make_error(opened.error().message()));
    return std::vector<fs::directory_entry>{};
  }
  fs::directory_iterator it = std::move(*opened);
  std::error_code error;
  std::vector<std::pair<std::string, fs::directory_entry>> named;
  while (!error && it != fs::directory_iterator()) {
    std::string name;
    base::append_file_name(name, it->path());
    named.emplace_back(std::move(name), *it);
    it.increment(error);
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<fs::directory_entry> entries;
  entries.reserve(named.size());
  for (auto& [name, entry] : named) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace

base::Result<Dictionary> parse_dictionary_text(std::string_view fallback, std::string_view text) {
  base::Result<Dictionary> dictionary = dictionary_from_yaml(text);
  if (!dictionary) {
    return base::fail(base::add_context(dictionary.error(), "parsing dictionary " + std::string(fallback)));
  }
  if (dictionary->name.empty()) dictionary->name = std::string(fallback);
  return dictionary;
}

base::Result<Dictionary> load_dictionary_file(const fs::path& path) {
  base::Result<std::string> text = base::read_text(path);
  if (!text) return base::fail(base::add_context(text.error(), "reading dictionary " + base::path_display(path)));
  base::Result<Dictionary> dictionary = dictionary_from_yaml(*text);
  if (!dictionary) {
    return base::fail(base::add_context(dictionary.error(), "parsing dictionary " + base::path_display(path)));
  }
  if (dictionary->name.empty()) dictionary->name = fallback_name(path);
  return dictionary;
}

base::Result<DictionarySet> load_dictionary_dir(const fs::path& dir) {
  DictionarySet set;
  // The root is walked even through a link; below it links are never
  // followed, so a link cannot pull in files from elsewhere or loop.
  std::error_code error;
  const fs::file_status root_status = fs::symlink_status(dir, error);
  if (error) return set;
  if (fs::is_regular_file(root_status)) {
    if (!is_dictionary_extension(dir.filename())) return set;
    base::Result<Dictionary> dictionary = load_dictionary_file(dir);
    if (!dictionary) return base::fail(dictionary.error());
    set.push_back(std::move(*dictionary));
    return set;
  }
  if (!fs::is_directory(fs::status(dir, error)) || error) return set;

  // depth first with a stack of listed directories: a subdirectory's files
  // come right after its own entry, before its later siblings
  struct Listing {
    std::vector<fs::directory_entry> entries;
    std::size_t next = 0;
  };
  std::vector<Listing> stack;
  base::Result<std::vector<fs::directory_entry>> root_entries = list_directory(dir);
  if (!root_entries) return base::fail(root_entries.error());
  stack.push_back(Listing{std::move(*root_entries)});
  while (!stack.empty()) {
    Listing& top = stack.back();
    if (top.next == top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const fs::directory_entry entry = top.entries[top.next++];
    const fs::file_status status = entry.symlink_status(error);
    if (error) continue;
    if (fs::is_directory(status)) {
      base::Result<std::vector<fs::directory_entry>> entries = list_directory(entry.path());
      if (!entries) return base::fail(entries.error());
      stack.push_back(Listing{std::move(*entries)});
    } else if (fs::is_regular_file(status) && is_dictionary_extension(entry.path().filename())) {
      base::Result<Dictionary> dictionary = load_dictionary_file(entry.path());
      if (!dictionary) return base::fail(dictionary.error());
      set.push_back(std::move(*dictionary));
    }
  }
  return set;
}

DictionarySet load_embedded_dictionaries(std::span<const EmbeddedDictionary> files, const base::Warn& warn) {
  DictionarySet set;
  for (const EmbeddedDictionary& file : files) {
    const std::string_view name = file.name;
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view file_name = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string_view extension = file_name.substr(dot + 1);
    if (extension != "yml" && extension != "yaml") continue;
    if (!base::is_valid_utf8(file.text)) continue;
    std::string fallback(name.substr(0, name.size() - extension.size() - 1));
    for (char& c : fallback) {
      if (c == '\\') c = '/';
    }
    base::Result<Dictionary> dictionary = parse_dictionary_text(fallback, file.text);
    if (!dictionary) {
      warn("tolvar: skip embedded dictionary " + fallback + ": " + base::outermost(dictionary.error()));
      continue;
    }
    set.push_back(std::move(*dictionary));
  }
  return set;
}

std::optional<fs::path> find_dict_dir() {
  if (const std::optional<std::string> value = base::environment_variable("TOLVAR_DICT_DIR")) {
    if (base::is_valid_utf8(*value)) {
      const fs::path path(std::u8string_view(reinterpret_cast<const char8_t*>(value->data()), value->size()));
      if (exists_at(path)) return path;
    }
  }
  const fs::path local = "dictionaries";
  if (exists_at(local)) return local;
  if (const std::optional<fs::path> program = base::running_program_path()) {
    const fs::path beside = program->parent_path() / "dictionaries";
    if (exists_at(beside)) return beside;
  }
  return std::nullopt;
}

base::Result<DictionarySet> load_dictionaries(const std::optional<fs::path>& dict_dir, const base::Warn& warn) {
  const std::optional<fs::path> candidate = dict_dir ? dict_dir : find_dict_dir();
  if (candidate && exists_at(*candidate)) {
    base::Result<DictionarySet> set = load_dictionary_dir(*candidate);
    if (!set) {
      return base::fail(base::add_context(set.error(), "loading dictionaries from " + base::path_display(*candidate)));
    }
    if (!set->empty()) return set;
  }
  return load_embedded_dictionaries(builtin_dictionaries(), warn);
}

}  // namespace tolvar::dict
