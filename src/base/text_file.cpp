#include "base/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

#include "base/os.h"
#include "base/utf8.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string errno_message(int error) { return std::generic_category().message(error); }

// fopen with a path of the platform's own character type.
std::FILE* open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wide_mode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

// Create-or-truncate in place, for targets that must not be replaced.
Result<void> write_in_place(const fs::path& path, std::string_view text) {
  errno = 0;
  FileHandle file(open_file(path, "wb"));
  if (!file) return fail(make_error(errno_message(errno)));
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) return fail(make_error(errno_message(write_errno != 0 ? write_errno : EIO)));
  return ok();
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  errno = 0;
  FileHandle file(open_file(path, "rb"));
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
  FileHandle file(open_regular_file(path));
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

Result<std::optional<std::string_view>> TextReader::read_within(const fs::path& path, std::uintmax_t max_bytes) {
  errno = 0;
  FileHandle file(open_file(path, "rb"));
  if (!file) {
    const int open_errno = errno;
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
  // a regular file holds what it claimed a moment ago: one read takes it
  // all. Only a file that claims nothing (as some system files do) is read
  // on until the end.
  buffer_.resize(size && *size > 0 ? static_cast<std::size_t>(*size) : std::size_t{65536});
  std::size_t filled = 0;
  while (true) {
    const std::size_t got = std::fread(buffer_.data() + filled, 1, buffer_.size() - filled, file.get());
    filled += got;
    if (filled < buffer_.size()) {
      if (std::ferror(file.get())) return fail(make_error(errno_message(errno != 0 ? errno : EIO)));
      break;
    }
    if (size && *size > 0) break;
    buffer_.resize(buffer_.size() * 2);
  }
  const std::string_view text(buffer_.data(), filled);
  if (!is_valid_utf8(text)) return fail(make_error("stream did not contain valid UTF-8"));
  return std::optional<std::string_view>{text};
}

Result<void> write_text(const fs::path& path, std::string_view text) {
  std::error_code status_error;
  const fs::file_type existing = fs::symlink_status(path, status_error).type();
  // a device or a pipe is written through: renaming a file over it would take
  // it away from everyone else (as root, over /dev/null), and its directory
  // may not even allow a temporary file
  if (!status_error && existing != fs::file_type::not_found && existing != fs::file_type::regular &&
      existing != fs::file_type::symlink) {
    return write_in_place(path, text);
  }
  // the same through a link: /dev/stdout is one, and renaming over it would
  // replace the system's link; a link to a file (or to nothing) is replaced
  // itself, so a planted link never redirects our write into its target
  if (!status_error && existing == fs::file_type::symlink) {
    std::error_code target_error;
    const fs::file_type target = fs::status(path, target_error).type();
    if (!target_error && target != fs::file_type::not_found && target != fs::file_type::regular &&
        target != fs::file_type::directory) {
      return write_in_place(path, text);
    }
  }
  const fs::path directory = path.parent_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  fs::path temporary;
  FileHandle file;
  // "x" refuses to open anything that already exists, links included, so the
  // temporary file is always our own new file
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    temporary = directory / (".tolvar-tmp-" + std::to_string(random()));
    errno = 0;
    file.reset(open_file(temporary, "wbx"));
    if (!file && errno != EEXIST) return fail(make_error(errno_message(errno)));
  }
  if (!file) return fail(make_error(errno_message(EEXIST)));
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fail(make_error(errno_message(write_errno != 0 ? write_errno : EIO)));
  }
  std::error_code error;
  // rename replaces a link at `path` itself, never the file it points to
  fs::rename(temporary, path, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return fail(make_error(error.message()));
  }
  return ok();
}

}  // namespace tolvar::core
