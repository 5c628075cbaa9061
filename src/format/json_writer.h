// JSON text written straight into one buffer, without building a tree: for
// the snapshot and the other JSON outputs. Keys come out in the order the
// caller writes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
  bool bad_path() const { return bad_path_; }

  std::string take() { return std::move(out_); }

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
