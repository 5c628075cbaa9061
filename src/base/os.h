// The operating-system facts the program needs, one function each, so that
// the code above them stays portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tolvar::base {

// The value of an environment variable; nullopt when it is unset or empty.
std::optional<std::string> environment_variable(const char* name);

// The user's home directory; nullopt when none is known.
std::optional<std::filesystem::path> home_directory();

// What tells two paths to the same directory apart from two equal copies.
struct FileIdentity {
  std::uintmax_t device = 0;
  std::uintmax_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of what `path` names, following links; nullopt when it
// cannot be asked.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// The path as the system resolves it: absolute, links followed, "." and
// ".." gone, and on Windows every name in the letter case stored on disk
// (std::filesystem::canonical keeps the case it was given there, so two
// spellings of one file would stay apart). Nullopt when it cannot be
// resolved, as for a path that names nothing.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Whether a symbolic link that a path ends in is followed.
enum class LinkUse { Follow, PassOver };

// `path` opened for reading in binary mode when it is a regular file (once
// links are followed, with LinkUse::Follow); null with errno set otherwise.
// Anything else (a link passed over, a FIFO, a device, a directory) fails as
// a file that is not there, ENOENT, and is never waited on: the check is made
// on the open handle, so nothing swapped in after a look at the name is read.
// Its descriptor is a brief one (see brief_descriptors.h): where none is
// left, the open waits for another brief one to come back. The caller closes
// the file with close_regular_file.
std::FILE* open_regular_file(const std::filesystem::path& path, LinkUse links = LinkUse::Follow);

// Closes a file open_regular_file opened, giving its descriptor back.
void close_regular_file(std::FILE* file);

// The size in bytes of the file open as `file`, asked of the open file rather
// than of a name; nullopt when the system cannot tell.
std::optional<std::uintmax_t> open_file_size(std::FILE* file);

// How many files this process may hold open at once, where the system sets
// a limit low enough to matter (the soft limit on descriptors); none where
// it does not (Windows) or cannot tell.
std::optional<std::size_t> open_file_limit();

// The number of logical processors this process may run on (fewer than the
// machine has when it is pinned to some), at least one.
std::size_t usable_processor_count();

// Lets the memory allocator keep what threads free for their next
// allocations instead of handing it back to the system and asking for it
// again, which costs a system call each way. With `workers` 1 (a pool of one
// thread, which takes turns on one processor with the thread that feeds it)
// all threads also allocate from one pool of memory, so that what one frees
// the other reuses instead of touching fresh pages. Does nothing where the
// allocator offers no such setting.
void keep_freed_memory(std::size_t workers);

// Hands the memory the allocator holds free back to the system, where it
// can: after a large piece of work whose memory is not soon needed again, or
// before a process sits idle for long. Does nothing where the allocator
// offers no such call (the Windows heap decommits large free blocks itself).
void release_freed_memory();

// The path's bytes with "/" between components, as ignore patterns see them:
// on Windows its UTF-16 as WTF-8 (see utf16_to_wtf8). Never fails.
std::string path_bytes(const std::filesystem::path& path);

// The path whose bytes (as path_bytes gives them) are `bytes`; on Windows a
// byte that starts no sequence becomes U+FFFD. Never fails.
std::filesystem::path path_from_bytes(const std::string& bytes);

// Appends the bytes of the last component of `path` to `out`.
void append_file_name(std::string& out, const std::filesystem::path& path);

// Removes the file or symbolic link at `path` itself: never a directory,
// never what a link points to. False when it could not.
bool remove_file_entry(const std::filesystem::path& path);

// The running program's own path as the system reports it; none when it
// cannot tell.
std::optional<std::filesystem::path> running_program_path();

// The program's arguments as UTF-8, the program name first. Windows hands
// `argv` over in the ANSI code page, so there they come from the wide
// command line instead; elsewhere they are `argv` unchanged.
std::vector<std::string> program_arguments(int argc, char** argv);

// Puts the null device at each of standard input, output and error that is
// closed, so that nothing the program opens later takes that number and gets
// what is printed there. Leaves a number closed when the device cannot be opened.
void fill_closed_standard_descriptors();

// Makes standard input, output and error carry bytes unchanged (Windows
// would otherwise turn each line feed written into CR LF).
void use_binary_stdio();

// fopen for any path the system can name (wide and long paths on Windows).
// `mode` as fopen's, with "x" (create a new file, never open an existing
// one) on every platform. Null with errno set when it fails.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// The descriptor of this process that `path` names as an entry of the
// system's list of them (/dev/fd/N, /proc/self/fd/N, /proc/<own id>/fd/N),
// told by where its parent directory leads, so that the entry is not looked
// at itself: it is there only while the descriptor is open. None for any
// other path, and where the system keeps no such list (Windows, whose nearest
// names, CON and CONOUT$, name the console rather than a handle).
std::optional<int> own_descriptor_at(const std::filesystem::path& path);

// Writes the pieces one after another through the open `descriptor`, whole,
// waiting where it would block. 0, or the error number of the call that
// failed (EBADF for a descriptor that is not open for writing).
int write_to_descriptor(int descriptor, std::span<const std::string_view> pieces);

// The form of `path` to hand to the system calls. On Windows a path too long
// for the classic limit becomes an absolute `\\?\` path, which the system
// takes without a length limit; otherwise, and elsewhere, `path` itself.
std::filesystem::path system_path(const std::filesystem::path& path);

#ifdef _WIN32
// A Windows error code of a file call as the error the other systems give
// (ENOENT, EACCES, ... in the generic category), so its message reads as it
// does elsewhere; a code with no such counterpart keeps the system's own.
std::error_code error_from_windows(unsigned long error);

// The C library's error number for a Windows error code, as above; EIO for a
// code with no counterpart.
int errno_from_windows(unsigned long error);

// write_to_descriptor for a file handle.
int write_to_handle(void* handle, std::span<const std::string_view> pieces);

// True when the open `handle` is a symbolic link or a junction: a reparse
// point that names another file, unlike those that only mark how a file is
// stored (deduplicated, in a cloud).
bool is_link_handle(void* handle);
#endif

}  // namespace tolvar::base
