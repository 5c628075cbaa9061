#include "dict/matcher.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <re2/re2.h>
#include <re2/set.h>

#include "base/enum_names.h"
#include "base/path_parts.h"
#include "base/path_text.h"
#include "base/utf8.h"

namespace tolvar::dict {

namespace fs = std::filesystem;

// The compiled expressions of one match kind as one set: the engine then
// decides every expression of the kind in a single pass over a text, rather
// than one pass per expression. `entry_of[i]` is the entry of set member i.
struct KindExpressions {
  std::unique_ptr<re2::RE2::Set> set;
  std::vector<std::size_t> entry_of;
};

namespace {

// Compiled with the engine's defaults (case-sensitive, "^" and "$" at the
// text's ends, "." not across a line feed, characters not bytes); only the
// engine's own logging of refused patterns is silenced, since a broken
// pattern is passed over without a word.
std::shared_ptr<const re2::RE2> compile(const std::string& expression) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto regex = std::make_shared<const re2::RE2>(expression, options);
  if (!regex->ok()) return nullptr;
  return regex;
}


std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = base::ascii_lower(c);
  return lower;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Names that can be a component: an ASCII capital, then ASCII letters,
// digits and "_" only, whatever kind of symbol carries the name.
bool looks_like_component(std::string_view name) {
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return false;
  for (const char c : name.substr(1)) {
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

using PathView = std::basic_string_view<fs::path::value_type>;

// The texts of a path's parts that path-segment entries are matched
// against; a part that is not valid Unicode has none and is left out.
std::vector<std::string> part_texts(const fs::path& path) {
  std::vector<std::string> texts;
  for (const fs::path& part : base::path_parts(path)) {
    if (std::optional<std::string> text = base::path_text(part)) texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace

DictionaryMatcher::DictionaryMatcher(DictionarySet set) {
  for (Dictionary& dictionary : set) {
    for (Entry& entry : dictionary.entries) {
      CompiledEntry compiled;
      compiled.dict = dictionary.name;
      if (entry.kind == PatternKind::Glob) compiled.regex = compile(glob_to_regex(entry.pattern));
      if (entry.kind == PatternKind::Regex) compiled.regex = compile(entry.pattern);
      compiled.pattern = std::move(entry.pattern);
      compiled.tag = std::move(entry.tag);
      compiled.note = std::move(entry.note);
      compiled.kind = entry.kind;
      compiled.confidence = entry.confidence;
      compiled.match = entry.match;
      entries_.push_back(std::move(compiled));
    }
  }
  index_entries();
  build_expression_sets();
}

void DictionaryMatcher::build_expression_sets() {
  std::size_t kinds = 0;
  for (const CompiledEntry& entry : entries_) kinds = std::max(kinds, static_cast<std::size_t>(entry.match) + 1);
  std::vector<std::shared_ptr<KindExpressions>> sets(kinds);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const CompiledEntry& entry = entries_[i];
    if (!entry.regex) continue;
    std::shared_ptr<KindExpressions>& kind = sets[static_cast<std::size_t>(entry.match)];
    if (!kind) {
      re2::RE2::Options options;
      options.set_log_errors(false);
      kind = std::make_shared<KindExpressions>();
      kind->set = std::make_unique<re2::RE2::Set>(options, re2::RE2::UNANCHORED);
    }
    // the expression compiled on its own, so it compiles in the set too
    if (kind->set->Add(entry.regex->pattern(), nullptr) >= 0) kind->entry_of.push_back(i);
  }
  // a kind whose set does not compile keeps deciding expression by expression
  expressions_.assign(kinds, nullptr);
  for (std::size_t k = 0; k < kinds; ++k) {
    if (sets[k] && sets[k]->set->Compile()) expressions_[k] = std::move(sets[k]);
  }
}

void DictionaryMatcher::index_entries() {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const CompiledEntry& entry = entries_[i];
    const auto kind = static_cast<std::size_t>(entry.match);
    if (kinds_.size() <= kind) kinds_.resize(kind + 1);
    if (entry.kind == PatternKind::Literal) {
      kinds_[kind].literals[lower_ascii(entry.pattern)].push_back(i);
    } else if (entry.regex) {
      kinds_[kind].expressions.push_back(i);
    }
  }
}

std::vector<base::Tag> DictionaryMatcher::match_text(MatchKind kind, std::string_view text) const {
  std::vector<base::Tag> tags;
  append_tags(tags, match_entries(kind, text));
  return tags;
}

void DictionaryMatcher::append_tags(std::vector<base::Tag>& tags, const std::vector<std::size_t>& hits) const {
  for (const std::size_t i : hits) {
    const CompiledEntry& entry = entries_[i];
    tags.push_back(base::Tag{entry.tag, base::DictionarySource{entry.dict, entry.pattern}, entry.confidence});
  }
}

std::vector<std::size_t> DictionaryMatcher::match_entries(MatchKind kind, std::string_view text) const {
  std::vector<std::size_t> hits;
  const std::size_t kind_index = static_cast<std::size_t>(kind);
  if (kind_index >= kinds_.size()) return hits;
  const KindIndex& index = kinds_[kind_index];

  // literals compare ignoring ASCII case, so they are found by the text's
  // lower-case form instead of being compared one by one
  static const std::vector<std::size_t> none;
  const std::vector<std::size_t>* literal_hits = &none;
  if (!index.literals.empty()) {
    const auto found = index.literals.find(lower_ascii(text));
    if (found != index.literals.end()) literal_hits = &found->second;
  }

  // The entries hit by the kind's expressions, in entry order; when the set
  // cannot decide (the engine ran out of memory) each expression decides alone.
  std::vector<std::size_t> expression_hits;
  if (!index.expressions.empty()) {
    const re2::StringPiece piece(text.data(), text.size());
    bool decided_by_set = false;
    if (kind_index < expressions_.size() && expressions_[kind_index]) {
      const KindExpressions& expressions = *expressions_[kind_index];
      std::vector<int> members;
      re2::RE2::Set::ErrorInfo error{};
      if (expressions.set->Match(piece, &members, &error) || error.kind == re2::RE2::Set::kNoError) {
        decided_by_set = true;
        for (int member : members) expression_hits.push_back(expressions.entry_of[static_cast<std::size_t>(member)]);
        std::sort(expression_hits.begin(), expression_hits.end());
      }
    }
    if (!decided_by_set) {
      for (const std::size_t i : index.expressions) {
        if (entries_[i].regex->Match(piece, 0, piece.size(), re2::RE2::UNANCHORED, nullptr, 0)) {
          expression_hits.push_back(i);
        }
      }
    }
  }

  // both lists are in entry order, and so is the merge
  hits.resize(literal_hits->size() + expression_hits.size());
  std::merge(literal_hits->begin(), literal_hits->end(), expression_hits.begin(), expression_hits.end(), hits.begin());
  return hits;
}

// The entries each text hit, per match kind: directory names, imported
// packages and common names come back file after file, and each is matched
// once.
class FileTagger::HitMemo {
 public:
  explicit HitMemo(const DictionaryMatcher& matcher) : matcher_(matcher) {}

  const std::vector<std::size_t>& hits(MatchKind kind, const std::string& text) {
    auto& known = memo_[static_cast<std::size_t>(kind)];
    auto found = known.find(text);
    if (found == known.end()) found = known.emplace(text, matcher_.match_entries(kind, text)).first;
    return found->second;
  }

  // The hits of the components of `path`'s directory, `directory` being the
  // text of `path` before its name. The scan hands files out largest first,
  // not directory by directory, so every directory is remembered.
  const std::vector<std::size_t>& directory_hits(const fs::path& path, PathView directory) {
    auto found = directories_.find(directory);
    if (found == directories_.end()) {
      std::vector<std::size_t> hits;
      for (const std::string& component : part_texts(path.parent_path())) {
        const std::vector<std::size_t>& segment = this->hits(MatchKind::PathSegment, component);
        hits.insert(hits.end(), segment.begin(), segment.end());
      }
      found = directories_.emplace(directory, std::move(hits)).first;
    }
    return found->second;
  }

 private:
  // looks a directory up by a view of its text, without copying it
  struct PathTextHash {
    using is_transparent = void;
    std::size_t operator()(PathView text) const { return std::hash<PathView>{}(text); }
  };

  const DictionaryMatcher& matcher_;
  std::array<std::unordered_map<std::string, std::vector<std::size_t>>, base::enumerator_count<MatchKind>()> memo_;
  std::unordered_map<fs::path::string_type, std::vector<std::size_t>, PathTextHash, std::equal_to<>> directories_;
};

FileTagger::FileTagger(const DictionaryMatcher& matcher)
    : matcher_(matcher), memo_(std::make_unique<HitMemo>(matcher)) {}

FileTagger::~FileTagger() = default;

FileTagger::FileTagger(FileTagger&&) noexcept = default;

void FileTagger::tag(base::FileRecord& file) {
  HitMemo& memo = *memo_;
  std::vector<base::Tag>& tags = file.semantic_tags;
  const fs::path name = file.path.filename();
  const bool has_name = !name.empty() && name != "." && name != "..";
  if (has_name) {
    if (const std::optional<std::string> text = base::path_text(name)) {
      matcher_.append_tags(tags, memo.hits(MatchKind::Filename, *text));
    }
    // a path's components are its directory's, then its name's; the text
    // before the name stands for the directory
    const PathView whole = file.path.native();
    matcher_.append_tags(tags, memo.directory_hits(file.path, whole.substr(0, whole.size() - name.native().size())));
    for (const std::string& component : part_texts(name)) {
      matcher_.append_tags(tags, memo.hits(MatchKind::PathSegment, component));
    }
  } else {
    for (const std::string& component : part_texts(file.path)) {
      matcher_.append_tags(tags, memo.hits(MatchKind::PathSegment, component));
    }
  }
  for (const std::string& import : file.imports) matcher_.append_tags(tags, memo.hits(MatchKind::Import, import));
  dedupe_tags(tags);

  for (base::Symbol& symbol : file.symbols) {
    matcher_.append_tags(symbol.semantic_tags, memo.hits(MatchKind::SymbolName, symbol.name));
    if (looks_like_component(symbol.name)) {
      matcher_.append_tags(symbol.semantic_tags, memo.hits(MatchKind::Component, symbol.name));
    }
    dedupe_tags(symbol.semantic_tags);
  }
}

void dedupe_tags(std::vector<base::Tag>& tags) {
  // lists hold a handful of tags, so comparing with the kept ones is cheaper
  // than hashing every label; only a long list (a dictionary whose many
  // entries all hit) gets a set, where the comparisons would grow quadratic
  constexpr std::size_t few = 32;
  if (tags.size() > few) {
    std::unordered_set<std::string_view> seen;
    std::vector<char> first(tags.size());
    for (std::size_t i = 0; i < tags.size(); ++i) first[i] = seen.insert(tags[i].label).second ? 1 : 0;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (first[i] == 0) continue;
      if (kept != i) tags[kept] = std::move(tags[i]);
      ++kept;
    }
    tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(kept), tags.end());
    return;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    bool seen = false;
    for (std::size_t k = 0; k < kept && !seen; ++k) seen = tags[k].label == tags[i].label;
    if (seen) continue;
    if (kept != i) tags[kept] = std::move(tags[i]);
    ++kept;
  }
  tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(kept), tags.end());
}

std::string glob_to_regex(std::string_view glob) {
  constexpr std::string_view special = "$()+.[\\]^{|}";
  std::string expression = "^";
  for (const char c : glob) {
    if (c == '*') {
      expression += ".*";
    } else if (c == '?') {
      expression += '.';
    } else {
      if (special.find(c) != std::string_view::npos) expression += '\\';
      expression += c;
    }
  }
  return expression + "$";
}

}  // namespace tolvar::dict
