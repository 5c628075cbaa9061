// Compiled dictionary entries, tested against the texts of a scan result.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/model.h"
#include "dict/dictionary.h"

namespace re2 {
class RE2;
}

namespace tolvar::dict {
struct KindExpressions;
}

namespace tolvar::dict {

// One dictionary entry ready for matching.
struct CompiledEntry {
  std::string dict;     // the dictionary's name
  std::string pattern;  // as written; the source entry of the tags it gives
  std::string tag;
  std::optional<std::string> note;
  PatternKind kind = PatternKind::Literal;
  base::Confidence confidence = base::Confidence::Medium;
  MatchKind match = MatchKind::Filename;
  std::shared_ptr<const re2::RE2> regex;  // null for literals and for patterns that did not compile
};

// Every entry of a dictionary set, in dictionary order then entry order, with
// each glob and regex compiled once. Never changes after construction.
class DictionaryMatcher {
 public:
  // Never fails: an entry whose pattern does not compile is kept but never matches.
  explicit DictionaryMatcher(DictionarySet set);

  // One tag per entry of `kind` that matches `text`, in entry order.
  std::vector<base::Tag> match_text(MatchKind kind, std::string_view text) const;

  // The entries of `kind` that match `text`, as indices into entries(), in
  // entry order.
  std::vector<std::size_t> match_entries(MatchKind kind, std::string_view text) const;

  // Appends the tag of each entry in `hits`, in that order.
  void append_tags(std::vector<base::Tag>& tags, const std::vector<std::size_t>& hits) const;

  const std::vector<CompiledEntry>& entries() const { return entries_; }

 private:
  void build_expression_sets();

  void index_entries();

  // The entries of one match kind that can hit: literals under their ASCII
  // lower-case form, and the globs and regexes that compiled; both lists in
  // entry order.
  struct KindIndex {
    std::unordered_map<std::string, std::vector<std::size_t>> literals;
    std::vector<std::size_t> expressions;
  };

  std::vector<CompiledEntry> entries_;
  std::vector<KindIndex> kinds_;  // indexed by the kind's value
  // Per match kind, its expressions compiled together so that one pass over a
  // text decides all of them; indexed by the kind's value.
  std::vector<std::shared_ptr<const KindExpressions>> expressions_;
};

// Tags files one at a time (each file's tags depend on that file alone), in
// any order, remembering what each text hit for the files that follow: one
// per thread, over a matcher that outlives it.
class FileTagger {
 public:
  explicit FileTagger(const DictionaryMatcher& matcher);
  ~FileTagger();
  FileTagger(FileTagger&&) noexcept;
  FileTagger& operator=(FileTagger&&) = delete;
  FileTagger(const FileTagger&) = delete;
  FileTagger& operator=(const FileTagger&) = delete;

  // Appends the tags of the file's name, path components and imports to the
  // file, and of each symbol's name to the symbol, keeping the first tag of
  // each label. Touches nothing else.
  void tag(base::FileRecord& file);

 private:
  class HitMemo;

  const DictionaryMatcher& matcher_;
  std::unique_ptr<HitMemo> memo_;
};

// Removes every tag whose label occurred earlier in `tags`; the rest keep their order.
void dedupe_tags(std::vector<base::Tag>& tags);

// The anchored regular expression of a glob: "*" any run of characters
// (separators included), "?" one character, everything else literal.
std::string glob_to_regex(std::string_view glob);

}  // namespace tolvar::dict
