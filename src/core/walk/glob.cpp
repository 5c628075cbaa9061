/*
 * Compiles one line of an ignore file into a Glob and matches slash-separated paths against it.
 * parse_glob strips the leading "!", the trailing "/" and the leading "/", then splits the rest at
 * unescaped slashes into GlobSegments, which are either token lists or "**". Matching works at two
 * levels with the same backtracking: components_match lines segments up with path components, and
 * on a mismatch lets the latest "**" take one more component. tokens_match does the same inside a
 * component, letting the latest "*" take one more character.
 */
#include "core/walk/glob.h"

#include <utility>

namespace tolvar::core {

namespace {

// One decoded character and the bytes it used; a stray byte is one byte long.
struct Decoded {
  char32_t value = 0;
  std::size_t length = 1;
};

// Bytes that are not UTF-8 still count as one character each, with values
// above the Unicode range so that no class written as text can match them.
constexpr char32_t stray_byte_base = 0x110000;

// Takes the length from the lead byte's bit pattern, then shifts in six bits from each
// continuation byte. A bad lead, a sequence cut off by the end of the text or a missing
// continuation byte yields one stray byte instead. Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9,
// length 2.
Decoded decode_char(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return {stray_byte_base + lead, 1};
  }
  if (at + length > text.size()) return {stray_byte_base + lead, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {stray_byte_base + lead, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// Drops trailing spaces unless the last one is escaped with a backslash.
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t keep = line.size();
  bool in_spaces = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      if (!in_spaces) keep = i;
      in_spaces = true;
      continue;
    }
    if (line[i] == '\\') {
      ++i;
      // A lone final backslash ends the scan and the line is kept whole; parse_segment rejects it
      // later.
      if (i == line.size()) return line;
    }
    in_spaces = false;
  }
  return line.substr(0, in_spaces ? keep : line.size());
}

// Splits at every "/" that is not escaped; escapes stay for the tokenizer.
std::vector<std::string_view> split_segments(std::string_view pattern) {
  // Example: "a\/b/c" gives "a\/b" and "c". A doubled slash yields an empty piece between the two.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '/') {
      pieces.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(pattern.substr(start));
  return pieces;
}

// One character of a bracket expression at `at`, honouring a backslash.
base::Result<Decoded, std::string> class_char(std::string_view text, std::size_t at) {
  // The returned length includes the backslash, so the caller steps over both. A backslash at the
  // very end of the text fails as an unclosed class.
  std::size_t start = at;
  if (text[at] == '\\') ++at;
  if (at >= text.size()) return base::fail(std::string("unclosed character class; missing ']'"));
  Decoded decoded = decode_char(text, at);
  decoded.length += at - start;
  return decoded;
}

// The members of a named class such as "[:digit:]", in the ASCII sense git
// gives them; empty for a name git does not know.
std::vector<ClassRange> named_class(std::string_view name) {
  const ClassRange digit{'0', '9'};
  const ClassRange upper{'A', 'Z'};
  const ClassRange lower{'a', 'z'};
  if (name == "alnum") return {digit, upper, lower};
  if (name == "alpha") return {upper, lower};
  if (name == "blank") return {{' ', ' '}, {'\t', '\t'}};
  if (name == "cntrl") return {{0, 0x1F}, {0x7F, 0x7F}};
  if (name == "digit") return {digit};
  if (name == "graph") return {{0x21, 0x7E}};
  if (name == "lower") return {lower};
  if (name == "print") return {{0x20, 0x7E}};
  if (name == "punct") return {{0x21, 0x2F}, {0x3A, 0x40}, {0x5B, 0x60}, {0x7B, 0x7E}};
  if (name == "space") return {{'\t', '\n'}, {'\r', '\r'}, {' ', ' '}};
  if (name == "upper") return {upper};
  if (name == "xdigit") return {digit, {'A', 'F'}, {'a', 'f'}};
  return {};
}

// Parses "[...]" starting at `at` (the "["); advances `at` past the "]".
base::Result<GlobToken, std::string> parse_class(std::string_view text, std::size_t& at) {
  // Plain members become one-point ranges, "x-y" pairs become ranges, and named classes add their
  // ranges; `at` moves only on success. Example: "[!a-c]x" from 0 sets negated, adds a..c, and
  // leaves `at` at 6.
  GlobToken token;
  token.kind = GlobTokenKind::Class;
  std::size_t i = at + 1;
  if (i < text.size() && (text[i] == '!' || text[i] == '^')) {
    token.negated = true;
    ++i;
  }
  // a "]" right after the opening (or its negation) is an ordinary member
  for (bool first = true;; first = false) {
    if (i >= text.size()) return base::fail(std::string("unclosed character class; missing ']'"));
    if (text[i] == ']' && !first) break;
    // "[:name:]" inside the brackets; without its ":]" the "[" is a plain member
    if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == ':') {
      const std::size_t close = text.find(']', i + 2);
      if (close == std::string_view::npos) return base::fail(std::string("unclosed character class; missing ']'"));
      if (close > i + 2 && text[close - 1] == ':') {
        const std::string_view name = text.substr(i + 2, close - 1 - (i + 2));
        std::vector<ClassRange> members = named_class(name);
        if (members.empty()) return base::fail("unknown character class '" + std::string(name) + "'");
        token.ranges.insert(token.ranges.end(), members.begin(), members.end());
        i = close + 1;
        continue;
      }
    }
    base::Result<Decoded, std::string> low = class_char(text, i);
    if (!low) return base::fail(low.error());
    const std::size_t low_start = i;
    i += low->length;
    // A "-" just before "]", as in "[a-]", is not a range and becomes an ordinary member on the
    // next pass.
    if (i + 1 < text.size() && text[i] == '-' && text[i + 1] != ']') {
      base::Result<Decoded, std::string> high = class_char(text, i + 1);
      if (!high) return base::fail(high.error());
      const std::size_t high_start = i + 1;
      i = high_start + high->length;
      // Decoded values are compared, so "[z-a]" fails, and a stray byte sorts above every Unicode
      // character.
      if (high->value < low->value) {
        return base::fail("invalid range; '" + std::string(text.substr(low_start, low->length)) + "' > '" +
                    std::string(text.substr(high_start, high->length)) + "'");
      }
      token.ranges.push_back({low->value, high->value});
    } else {
      token.ranges.push_back({low->value, low->value});
    }
  }
  at = i + 1;
  return token;
}

GlobToken token_of(GlobTokenKind kind) {
  GlobToken token;
  token.kind = kind;
  return token;
}

// Adjacent plain or escaped characters grow one Literal token, so "a\*b" becomes the single
// literal "a*b".
void append_literal(std::vector<GlobToken>& tokens, char c) {
  if (tokens.empty() || tokens.back().kind != GlobTokenKind::Literal) tokens.push_back(token_of(GlobTokenKind::Literal));
  tokens.back().literal.push_back(c);
}

// Example: "*.rs" is Star then Literal ".rs" and becomes Suffix, "main.c" is Exact, and "*" is
// AnyName. Any "?", class, or second star leaves it General.
SegmentShape shape_of(const GlobSegment& segment) {
  const std::vector<GlobToken>& tokens = segment.tokens;
  if (tokens.size() == 1 && tokens[0].kind == GlobTokenKind::Literal) return SegmentShape::Exact;
  if (tokens.size() == 1 && tokens[0].kind == GlobTokenKind::Star) return SegmentShape::AnyName;
  if (tokens.size() == 2 && tokens[0].kind == GlobTokenKind::Star && tokens[1].kind == GlobTokenKind::Literal) {
    return SegmentShape::Suffix;
  }
  return SegmentShape::General;
}

base::Result<GlobSegment, std::string> parse_segment(std::string_view text) {
  GlobSegment segment;
  // "**" means any depth only as a whole component; "a**" shrinks to "a*" by the run rule below.
  if (text == "**") {
    segment.any_depth = true;
    return segment;
  }
  std::vector<GlobToken>& tokens = segment.tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) return base::fail(std::string("dangling '\\'"));
      append_literal(tokens, text[i + 1]);
      i += 2;
    } else if (c == '*') {
      // runs of "*" inside a name are one "*": only a whole "**" component crosses "/"
      if (tokens.empty() || tokens.back().kind != GlobTokenKind::Star) tokens.push_back(token_of(GlobTokenKind::Star));
      ++i;
    } else if (c == '?') {
      tokens.push_back(token_of(GlobTokenKind::AnyChar));
      ++i;
    } else if (c == '[') {
      base::Result<GlobToken, std::string> token = parse_class(text, i);
      if (!token) return base::fail(token.error());
      tokens.push_back(std::move(*token));
    } else {
      append_literal(tokens, c);
      ++i;
    }
  }
  // Exact and Suffix copy their literal into text, so segment_matches answers with one comparison.
  segment.shape = shape_of(segment);
  if (segment.shape == SegmentShape::Exact) segment.text = tokens[0].literal;
  if (segment.shape == SegmentShape::Suffix) segment.text = tokens[1].literal;
  return segment;
}

GlobSegment any_name_segment() {
  GlobSegment segment;
  segment.tokens.push_back(token_of(GlobTokenKind::Star));
  segment.shape = SegmentShape::AnyName;
  return segment;
}

// Characters consumed by a fixed-width token at `at` of `name`; 0 when it does not match.
std::size_t token_width_at(const GlobToken& token, std::string_view name, std::size_t at) {
  if (token.kind == GlobTokenKind::Literal) {
    return name.substr(at).starts_with(token.literal) ? token.literal.size() : 0;
  }
  const Decoded decoded = decode_char(name, at);
  if (token.kind == GlobTokenKind::AnyChar) return decoded.length;
  bool inside = false;
  for (const ClassRange& range : token.ranges) {
    if (decoded.value >= range.first && decoded.value <= range.last) {
      inside = true;
      break;
    }
  }
  return inside != token.negated ? decoded.length : 0;
}

// Classic wildcard matching with one kind of star: on a mismatch the last
// star takes one more character, so the work stays linear per star.
bool tokens_match(const std::vector<GlobToken>& tokens, std::string_view name) {
  // star_ti and star_ci record the latest star and where its match ends. Example: "*b" against
  // "ab": the literal fails at "a", the star takes "a", "b" matches at 1, and no tokens are left.
  const std::size_t none = std::string_view::npos;
  std::size_t ti = 0;
  std::size_t ci = 0;
  std::size_t star_ti = none;
  std::size_t star_ci = 0;
  while (ci < name.size()) {
    if (ti < tokens.size() && tokens[ti].kind == GlobTokenKind::Star) {
      star_ti = ti++;
      star_ci = ci;
      continue;
    }
    // Tokens running out before the name does counts as a mismatch too, and it extends the star.
    if (ti < tokens.size()) {
      const std::size_t width = token_width_at(tokens[ti], name, ci);
      if (width > 0) {
        ci += width;
        ++ti;
        continue;
      }
    }
    if (star_ti == none) return false;
    star_ci += decode_char(name, star_ci).length;
    ci = star_ci;
    ti = star_ti + 1;
  }
  while (ti < tokens.size() && tokens[ti].kind == GlobTokenKind::Star) ++ti;
  return ti == tokens.size();
}

bool segment_matches(const GlobSegment& segment, std::string_view name) {
  switch (segment.shape) {
    case SegmentShape::Exact:
      return name == segment.text;
    case SegmentShape::Suffix:
      // The star may match nothing, so "*.rs" also matches the name ".rs".
      return name.ends_with(segment.text);
    case SegmentShape::AnyName:
      return true;
    case SegmentShape::General:
      break;
  }
  return tokens_match(segment.tokens, name);
}

// The same star strategy one level up: "**" segments swallow whole components.
bool components_match(const std::vector<GlobSegment>& segments, std::string_view path) {
  const std::size_t none = std::string_view::npos;
  const std::size_t done = path.size() + 1;
  std::size_t si = 0;
  std::size_t pos = 0;
  std::size_t star_si = none;
  std::size_t star_pos = 0;
  while (pos < done) {
    if (si < segments.size() && segments[si].any_depth) {
      star_si = si++;
      star_pos = pos;
      continue;
    }
    std::size_t end = path.find('/', pos);
    if (end == none) end = path.size();
    if (si < segments.size() && segment_matches(segments[si], path.substr(pos, end - pos))) {
      ++si;
      pos = end + 1;
      continue;
    }
    if (star_si == none) return false;
    std::size_t star_end = path.find('/', star_pos);
    star_pos = (star_end == none ? path.size() : star_end) + 1;
    pos = star_pos;
    si = star_si + 1;
  }
  while (si < segments.size() && segments[si].any_depth) ++si;
  return si == segments.size();
}

}  // namespace

// "!" is read before either slash, so "!/build/" comes out negated, directory-only and anchored.
// source keeps "/build/", the text after the "!".
base::Result<std::optional<Glob>, std::string> parse_glob(std::string_view line) {
  std::string_view pattern = trim_trailing_spaces(line);
  if (pattern.empty() || pattern.front() == '#') return std::optional<Glob>{};
  Glob glob;
  if (pattern.front() == '!') {
    glob.negated = true;
    pattern.remove_prefix(1);
  }
  glob.source = std::string(pattern);
  if (!pattern.empty() && pattern.back() == '/') {
    glob.dir_only = true;
    pattern.remove_suffix(1);
  }
  if (!pattern.empty() && pattern.front() == '/') {
    glob.anchored = true;
    pattern.remove_prefix(1);
  }
  // A line that is only "!" or "/" compiles to nothing, like a blank line.
  if (pattern.empty()) return std::optional<Glob>{};

  for (std::string_view piece : split_segments(pattern)) {
    base::Result<GlobSegment, std::string> segment = parse_segment(piece);
    if (!segment) return base::fail("error parsing glob '" + glob.source + "': " + segment.error());
    // Consecutive "**" components collapse into one.
    if (segment->any_depth && !glob.segments.empty() && glob.segments.back().any_depth) continue;
    glob.segments.push_back(std::move(*segment));
  }
  // a trailing "**" stands for everything inside, not the directory itself
  if (glob.segments.back().any_depth) glob.segments.insert(glob.segments.end() - 1, any_name_segment());
  if (glob.segments.size() > 1) glob.anchored = true;
  return std::optional<Glob>{std::move(glob)};
}

bool glob_matches(const Glob& glob, std::string_view path, bool is_dir) {
  if (glob.dir_only && !is_dir) return false;
  if (path.empty()) return false;
  // An unanchored glob has a single segment and is tested against the last component. With no "/",
  // rfind's npos plus one wraps to 0, so the whole path is used.
  if (!glob.anchored) return segment_matches(glob.segments.front(), path.substr(path.rfind('/') + 1));
  return components_match(glob.segments, path);
}

}  // namespace tolvar::core
