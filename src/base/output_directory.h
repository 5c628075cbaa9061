// Writing files into a directory opened once, so that nothing swapped in
// along its path afterwards redirects a write, and the temporary files those
// writes go through, which an interrupt removes and which a later run can
// tell from those a live writer still has in flight.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/os.h"
#include "base/result.h"

namespace tolvar::base {

class OutputDirectory;

// A new file with a fresh ".tolvar-tmp-" name in an OutputDirectory, open for
// writing. Until it is put in place, an interrupt removes it (see
// remove_temporary_file_on_interrupt) and so does its destructor, and
// OutputDirectory::remove_abandoned_file of any process leaves it alone.
class PendingFile {
 public:
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  ~PendingFile();

  // Appends `text`. Fails with the message of the call that failed.
  Result<void> write(std::string_view text);

  // Appends the pieces one after another; fails as the single write does.
  Result<void> write(std::span<const std::string_view> pieces);

  // Closes the file and renames it to `name` in its directory, replacing
  // whatever entry has that name (a link or a device itself, never what it
  // leads to) except a directory. The new file takes the permission bits of
  // a regular file it replaces, and its owner where the process may. Fails
  // with the message of the call that failed, leaving the old entry as it was.
  Result<void> put_in_place(const std::filesystem::path& name);

 private:
  friend class OutputDirectory;
  PendingFile() = default;
  void discard();

  std::filesystem::path directory_;  // what the system calls are given on Windows
  std::filesystem::path name_;
  std::intptr_t directory_handle_ = -1;
  std::intptr_t file_ = -1;
  bool registered_ = false;
};

// A directory opened once, whose entries every later call addresses relative
// to that handle: swapping its path for a link after the open redirects
// nothing. On Windows the handle is held without delete sharing, so the
// directory can be neither renamed nor removed (nor replaced by a link) while
// it is open, and the calls go through its path.
class OutputDirectory {
 public:
  // The directory at `path`; with LinkUse::PassOver a link there is refused.
  // Fails with the system's message.
  static Result<OutputDirectory> open(const std::filesystem::path& path, LinkUse links);

  OutputDirectory(OutputDirectory&& other) noexcept;
  OutputDirectory& operator=(OutputDirectory&&) = delete;
  ~OutputDirectory();

  // A new temporary file in the directory. Fails with the system's message.
  Result<PendingFile> new_file() const;

  // Makes `name` a regular file holding exactly `text` through a new file
  // and put_in_place, so a failed write leaves the old entry.
  Result<void> replace(const std::filesystem::path& name, std::string_view text) const;

  // The same for a text given as pieces, written one after another and
  // never joined.
  Result<void> replace_with_pieces(const std::filesystem::path& name,
                                   std::span<const std::string_view> pieces) const;

  // True when an entry of any kind (a dangling link too) is named `name`.
  bool has_entry(const std::filesystem::path& name) const;

  // The names of the regular files and symbolic links in the directory.
  // Fails with the system's error when the directory cannot be listed.
  Result<std::vector<std::filesystem::path>, std::error_code> file_names() const;

  // Removes the file or link `name` itself, never a directory. False when it
  // could not.
  bool remove_file(const std::filesystem::path& name) const;

  // Removes the file or link `name` as remove_file does, unless a PendingFile
  // of this or another live process has it in flight; also false when that
  // cannot be told, so that a file in doubt stays. A process that ended,
  // however it ended, has nothing in flight.
  bool remove_abandoned_file(const std::filesystem::path& name) const;

 private:
  OutputDirectory(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

  std::intptr_t handle_ = -1;
  std::filesystem::path path_;
};

// Makes SIGINT, SIGTERM and SIGHUP (on Windows, Ctrl-C, Ctrl-Break and
// closing the console) first remove the temporary file a PendingFile has in
// flight, then end the process as they would have. A signal the process was
// started with ignored (as `nohup` starts it with SIGHUP) stays ignored.
void remove_temporary_file_on_interrupt();

}  // namespace tolvar::base
