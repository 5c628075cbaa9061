#include "base/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "base/os.h"
#include "base/output_directory.h"
#include "base/utf8.h"

namespace tolvar::base {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A file open_regular_file opened, whose descriptor is a brief one.
struct RegularFileCloser {
  void operator()(std::FILE* file) const { close_regular_file(file); }
};
using RegularFile = std::unique_ptr<std::FILE, RegularFileCloser>;

std::string errno_message(int error) { return std::generic_category().message(error); }

// Create-or-truncate in place, for targets that must not be replaced.
Result<void> write_in_place(const fs::path& path, std::span<const std::string_view> pieces) {
  errno = 0;
  FileHandle file(open_file(path, "wb"));
  if (!file) return fail(make_error(errno_message(errno)));
  for (const std::string_view text : pieces) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
      return fail(make_error(errno_message(errno != 0 ? errno : EIO)));
    }
  }
  // the buffered write succeeds on a full disk; the flush inside the close
  // is what fails, and its error is the one to tell
  errno = 0;
  if (std::fclose(file.release()) != 0) return fail(make_error(errno_message(errno != 0 ? errno : EIO)));
  return ok();
}

// Where a chain of symbolic links at `path` ends: the file it leads to
// (which may not exist yet), `path` itself when it is no link, or a
// descriptor of this process when a link on the way is one of the system's
// entries for them.
struct LinkChainEnd {
  fs::path path;
  std::optional<int> descriptor;
};

Result<LinkChainEnd> follow_link_chain(const fs::path& path) {
  fs::path current = path;
  // the system's own bound on a chain, as a lookup would report it
  for (int hop = 0; hop < 40; ++hop) {
    // such an entry leads to whatever the descriptor was opened on, whose
    // name (if it has one) is no way to reach what the descriptor reaches
    if (const std::optional<int> descriptor = own_descriptor_at(current)) return LinkChainEnd{current, descriptor};
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(system_path(current), error)) || error) return LinkChainEnd{current, {}};
    const fs::path next = fs::read_symlink(system_path(current), error);
    if (error) return fail(make_error(error.message()));
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return fail(make_error(errno_message(ELOOP)));
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  errno = 0;
  RegularFile file(open_regular_file(path, LinkUse::PassOver));
  if (!file) return fail(make_error(errno_message(errno)));
  std::string bytes;
  char buffer[65536];
  while (true) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) return fail(make_error(errno_message(errno != 0 ? errno : EIO)));
      break;
    }
  }
  return bytes;
}

std::optional<std::string> read_regular_file(const fs::path& path, std::uintmax_t max_bytes) {
  RegularFile file(open_regular_file(path));
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  // read one byte past the bound rather than trust the size: a file may grow
  while (bytes.size() <= max_bytes) {
    const std::uintmax_t left = max_bytes - bytes.size();
    const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) + 1 : sizeof buffer;
    const std::size_t got = std::fread(buffer, 1, want, file.get());
    bytes.append(buffer, got);
    if (got < want) {
      if (std::ferror(file.get())) return std::nullopt;
      break;
    }
  }
  if (bytes.size() > max_bytes) return std::nullopt;
  return bytes;
}

Result<std::string> read_text(const fs::path& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(make_error("stream did not contain valid UTF-8"));
  return bytes;
}

namespace {

// Reads into `buffer` with `read` (which reads up to a count of bytes and
// tells how many, 0 at the end) a file that claimed `size` bytes: a regular
// file holds what it claimed a moment ago, so one read takes it all. Only
// a file that claims nothing (as some system files do) is read on until the
// end. How many bytes it holds; fails with the read's error.
template <typename Read>
Result<std::size_t> fill_buffer(std::string& buffer, std::optional<std::uintmax_t> size, const Read& read) {
  buffer.resize(size && *size > 0 ? static_cast<std::size_t>(*size) : std::size_t{65536});
  std::size_t filled = 0;
  while (true) {
    Result<std::size_t> got = read(buffer.data() + filled, buffer.size() - filled);
    if (!got) return fail(got.error());
    filled += *got;
    if (filled < buffer.size()) {
      if (*got == 0) break;
      continue;
    }
    if (size && *size > 0) break;
    buffer.resize(buffer.size() * 2);
  }
  return filled;
}

Result<std::optional<std::string_view>> valid_text(std::string_view text) {
  if (!is_valid_utf8(text)) return fail(make_error("stream did not contain valid UTF-8"));
  return std::optional<std::string_view>{text};
}

// Reads into `buffer` the file `relative` below the open `directory`, as
// TextReader::read_within reads it: how many bytes it holds, none when more
// than `max_bytes`.
Result<std::optional<std::size_t>> fill_from_directory(std::string& buffer, const Directory& directory,
                                                       const fs::path& relative, const fs::path& path,
                                                       std::uintmax_t max_bytes, LinkUse links) {
  Result<OpenFile, std::error_code> file = directory.open_file(relative, path, links);
  if (!file) {
    // as a read by path: a missing file has no size; any other file too large
    // to matter is passed over whether or not it could be opened. Told by
    // number: a comparison with a condition asks the category, a call a
    // sanitizer build checks through a pipe, for which no descriptor may be
    // left
    const bool missing = &file.error().category() == &std::generic_category() && file.error().value() == ENOENT;
    if (missing) return fail(make_error(file.error().message()));
    Result<std::uintmax_t, std::error_code> size = directory.file_size(relative, path, links);
    if (size && *size > max_bytes) return std::optional<std::size_t>{};
    return fail(make_error(file.error().message()));
  }
  if (file->size() > max_bytes) return std::optional<std::size_t>{};
  Result<std::size_t> filled =
      fill_buffer(buffer, file->size(), [&file](char* into, std::size_t count) -> Result<std::size_t> {
        Result<std::size_t, std::error_code> got = file->read(into, count);
        if (!got) return fail(make_error(got.error().message()));
        return *got;
      });
  if (!filled) return fail(filled.error());
  return std::optional<std::size_t>{*filled};
}

}  // namespace

Result<std::optional<std::string_view>> TextReader::read_within(const fs::path& path, std::uintmax_t max_bytes,
                                                                LinkUse links) {
  errno = 0;
  RegularFile file(open_regular_file(path, links));
  if (!file) {
    const int open_errno = errno;
    // no regular file is there (any more): nothing there has a size to ask
    if (open_errno == ENOENT) return fail(make_error(errno_message(open_errno)));
    // the size limit is decided before the file is read, so a file too large
    // to matter is passed over whether or not it could be opened
    std::error_code size_error;
    const std::uintmax_t size = fs::file_size(path, size_error);
    if (!size_error && size > max_bytes) return std::optional<std::string_view>{};
    return fail(make_error(errno_message(open_errno)));
  }
  const std::optional<std::uintmax_t> size = open_file_size(file.get());
  if (size && *size > max_bytes) return std::optional<std::string_view>{};
  // the stream's own buffer would only copy every byte once more
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  const auto read = [&file](char* into, std::size_t count) -> Result<std::size_t> {
    errno = 0;
    const std::size_t got = std::fread(into, 1, count, file.get());
    if (got < count && std::ferror(file.get())) return fail(make_error(errno_message(errno != 0 ? errno : EIO)));
    return got;
  };
  Result<std::size_t> filled = fill_buffer(buffer_, size, read);
  if (!filled) return fail(filled.error());
  return valid_text(std::string_view(buffer_.data(), *filled));
}

Result<std::optional<std::string_view>> TextReader::read_within(const Directory& directory, const fs::path& relative,
                                                                const fs::path& path, std::uintmax_t max_bytes,
                                                                LinkUse links) {
  Result<std::optional<std::size_t>> filled = fill_from_directory(buffer_, directory, relative, path, max_bytes, links);
  if (!filled) return fail(filled.error());
  if (!*filled) return std::optional<std::string_view>{};
  return valid_text(std::string_view(buffer_.data(), **filled));
}

Result<std::string> read_text(const Directory* directory, const fs::path& path) {
  if (directory == nullptr) return read_text(path);
  // the string handed back is the read's buffer: a copy of a manifest of
  // hundreds of megabytes would hold it twice
  std::string text;
  Result<std::optional<std::size_t>> filled = fill_from_directory(
      text, *directory, path.filename(), path, std::numeric_limits<std::uintmax_t>::max(), LinkUse::PassOver);
  if (!filled) return fail(filled.error());
  // no file is too large for the largest bound
  text.resize(**filled);
  Result<std::optional<std::string_view>> valid = valid_text(text);
  if (!valid) return fail(valid.error());
  return text;
}

Result<void> write_text_pieces(const fs::path& path, std::span<const std::string_view> pieces) {
  Result<LinkChainEnd> end = follow_link_chain(path);
  if (!end) return fail(end.error());
  // /dev/stdout and the like are written through the descriptor itself, as
  // a program writes its standard output: appended where it was opened to
  // append, at its place in a file opened otherwise, and never replaced
  if (end->descriptor) {
    if (const int error = write_to_descriptor(*end->descriptor, pieces); error != 0) {
      return fail(make_error(errno_message(error)));
    }
    return ok();
  }
  std::error_code status_error;
  const fs::file_type existing = fs::symlink_status(path, status_error).type();
  // a device or a pipe is written through: renaming a file over it would take
  // it away from everyone else (as root, over /dev/null), and its directory
  // may not even allow a temporary file
  if (!status_error && existing != fs::file_type::not_found && existing != fs::file_type::regular &&
      existing != fs::file_type::symlink) {
    return write_in_place(path, pieces);
  }
  // the same through a link: /dev/stdout is one, and renaming over it would
  // replace the system's link
  if (!status_error && existing == fs::file_type::symlink) {
    std::error_code target_error;
    const fs::file_type target = fs::status(path, target_error).type();
    if (!target_error && target != fs::file_type::not_found && target != fs::file_type::regular &&
        target != fs::file_type::directory) {
      return write_in_place(path, pieces);
    }
  }
  // a link the user named stays a link: the file it leads to is replaced
  const fs::path& target = end->path;
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  Result<OutputDirectory> opened = OutputDirectory::open(directory, LinkUse::Follow);
  if (!opened) return fail(opened.error());
  return opened->replace_with_pieces(target.filename(), pieces);
}

}  // namespace tolvar::base
