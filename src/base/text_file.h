// Reading and writing whole text files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/directory.h"
#include "base/os.h"
#include "base/result.h"

namespace tolvar::base {

// The whole regular file at `path`, a symbolic link not followed, as bytes.
// Fails with the system's message; anything but a regular file (a link, a
// FIFO, a device, a directory) fails as a missing file does, and is never
// waited on.
Result<std::string> read_file(const std::filesystem::path& path);

// The whole file when `path` is a regular file once links are followed and
// holds at most `max_bytes` bytes; none when it is missing, unreadable, larger,
// or anything else (a FIFO, a device, a directory), which is never waited on.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// The whole file as UTF-8 text. Fails with the system's message, or
// "stream did not contain valid UTF-8" when the bytes are not UTF-8.
Result<std::string> read_text(const std::filesystem::path& path);

// The whole regular file at `path`, an entry of the open `directory`, as
// UTF-8 text, read through the directory: a link there is never followed,
// nor is one swapped in on the way to it. Without a directory, by its path
// as read_text. Fails as read_text.
Result<std::string> read_text(const Directory* directory, const std::filesystem::path& path);

// Reads whole text files into one buffer that every read reuses, so a run of
// reads allocates only when a file is larger than any before it.
class TextReader {
 public:
  // The file as UTF-8 text, valid until the next read; nullopt when it holds
  // more than `max_bytes` bytes, which is also the answer for a file that
  // cannot be opened but whose size says it is too large. A link at `path`
  // is followed only with LinkUse::Follow. Fails as read_text.
  Result<std::optional<std::string_view>> read_within(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                      LinkUse links);

  // The same for the file `relative` below the open `directory` (names
  // joined by the separator), whose whole path is `path`, reached through
  // it: with LinkUse::PassOver no link on the way is followed either. One
  // open, one look at the open file, its reads and one close.
  Result<std::optional<std::string_view>> read_within(const Directory& directory, const std::filesystem::path& relative,
                                                      const std::filesystem::path& path, std::uintmax_t max_bytes,
                                                      LinkUse links);

 private:
  std::string buffer_;
};

// Makes `path` hold exactly the concatenation of `pieces`, written one after
// another and never joined. A missing path or a regular file is replaced
// through a temporary file in the same directory, so a failed write leaves
// the old content; the new file keeps the old one's permission bits (and
// owner, where the process may). A symbolic link stays: the file its chain
// ends in is replaced the same way. A device or a FIFO, named or linked, is
// opened and written in place, never replaced. A path that names a
// descriptor of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N),
// itself or through links, is written through that descriptor as it is:
// appended to a file opened to append, nothing truncated. Fails with the
// system's message ("Bad file descriptor" for a descriptor not open for
// writing).
Result<void> write_text_pieces(const std::filesystem::path& path, std::span<const std::string_view> pieces);

}  // namespace tolvar::base
