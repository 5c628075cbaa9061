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

Result<std::string> read_text(const fs::path& path) {
  Result<std::string> bytes = read_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail(make_error("stream did not contain valid UTF-8"));
  return bytes;
}

Result<void> write_text(const fs::path& path, std::string_view text) {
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
    fs::remove(system_path(temporary), ignored);
    return fail(make_error(errno_message(write_errno != 0 ? write_errno : EIO)));
  }
  std::error_code error;
  // rename replaces a link at `path` itself, never the file it points to
  fs::rename(system_path(temporary), system_path(path), error);
  if (error) {
    std::error_code ignored;
    fs::remove(system_path(temporary), ignored);
    return fail(make_error(error.message()));
  }
  return ok();
}

}  // namespace tolvar::core
