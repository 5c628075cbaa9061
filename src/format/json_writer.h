// JSON text written straight into one buffer, without building a tree: for
// the snapshot and the other JSON outputs. Keys come out in the order the
// caller writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvar::format {

// How the text is laid out: pretty (two-space indent, one member or element
// per line, ": " after keys) or compact (no whitespace between tokens).
enum class JsonLayout { Pretty, Compact };

// Keeps track of the open containers so that commas and closing lines come
// out right. Strings are escaped for the quotation mark, the backslash and
// control characters only; everything else is copied as it is.
class JsonWriter {
 public:
  explicit JsonWriter(JsonLayout layout = JsonLayout::Pretty);

  // Goes on with text another writer began: inside `open_containers`
  // containers, each holding something already, so the next element or key
  // starts with a comma. For a document rendered in pieces.
  JsonWriter(JsonLayout layout, std::size_t open_containers);

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // Starts a member; its value follows.
  void key(std::string_view name);

  // Starts an array element.
  void element() { next_line(); }

  void string(std::string_view text) { append_string(text); }
  void optional_string(const std::optional<std::string>& text);
  void number(std::uint64_t value);
  void integer(std::int64_t value);
  void boolean(bool value) { out_ += value ? "true" : "false"; }
  void null() { out_ += "null"; }

  // A value that is JSON text already, copied as it is; its own layout is
  // the caller's business.
  void raw(std::string_view json_text) { out_ += json_text; }

  // A path that is not Unicode is written as null and poisons the whole
  // document; the caller checks `bad_path()` once at the end instead of
  // after every member.
  void path(const std::filesystem::path& value);

  // A member, key and value, in one call, so that a record's writer reads
  // as its field list.
  void member(std::string_view name, std::string_view text) {
    key(name);
    string(text);
  }
  // Spelled out: a std::string converts as readily to an optional as to a view.
  void member(std::string_view name, const std::string& text) { member(name, std::string_view(text)); }
  void member(std::string_view name, const char* text) { member(name, std::string_view(text)); }
  void member(std::string_view name, const std::optional<std::string>& text) {
    key(name);
    optional_string(text);
  }
  void member(std::string_view name, std::uint64_t value) {
    key(name);
    number(value);
  }
  void member(std::string_view name, bool value) {
    key(name);
    boolean(value);
  }
  // Named apart from `member`: a string would convert to a path as readily
  // as to a string_view.
  void path_member(std::string_view name, const std::filesystem::path& value) {
    key(name);
    path(value);
  }
  // An array of the texts of `items` (strings in their own order).
  template <typename Strings>
  void string_list_member(std::string_view name, const Strings& items) {
    key(name);
    begin_array();
    for (const std::string& item : items) {
      element();
      string(item);
    }
    end_array();
  }
  bool bad_path() const { return bad_path_; }

  // The text written so far, in bytes.
  std::size_t size() const { return out_.size(); }

  // Hands over the text written so far; writing may go on, and what follows
  // continues it.
  std::string take() { return std::exchange(out_, std::string()); }

  // Makes room for `bytes` bytes of text before the next growth.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void open(char bracket);
  void close(char bracket);
  void next_line();
  void indent();
  void append_string(std::string_view text);

  JsonLayout layout_;
  std::string out_;
  std::vector<bool> empty_;  // per open container: nothing written in it yet
  bool bad_path_ = false;
};

}  // namespace tolvar::format
