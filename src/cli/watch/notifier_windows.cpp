#include "cli/watch/notifier.h"

#include <windows.h>

#include <string>
#include <system_error>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/os.h"
#include "base/path_text.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

std::string last_error_message() {
  return std::system_category().message(static_cast<int>(::GetLastError()));
}

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

}  // namespace

// One overlapped read of the root's changes, with the subtree flag, at a
// time; `stop` ends the thread between reads or while one waits.
struct Notifier::State {
  fs::path root;
  Handle directory;  // none while the root is lost
  Handle stop;
  Handle done;  // signalled when a read completes
  OVERLAPPED overlapped{};
  // DWORD elements keep the records aligned as the system writes them; the
  // 16 KiB a read may fill is what Wine's reads accept too
  std::vector<DWORD> buffer = std::vector<DWORD>(4096);
  std::thread thread;

  ~State() {
    if (stop) ::SetEvent(stop.get());
    if (thread.joinable()) thread.join();
  }
};

namespace {

// How often a lost root's path is looked at while waiting for it to come
// back, and how long after changes the root is looked at again.
constexpr DWORD lost_root_poll_ms = 250;
constexpr DWORD root_check_delay_ms = 100;
// How often the root's path is looked at while nothing changes: a directory
// above the root renamed tells the watch nothing, so only the path shows
// that it leads elsewhere. One open of the path a second.
constexpr DWORD root_recheck_ms = 1000;

constexpr DWORD change_kinds = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                               FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                               FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;

// Asks for the next batch of changes; the system keeps what happens until then.
bool begin_read(Notifier::State& state) {
  state.overlapped = OVERLAPPED{};
  state.overlapped.hEvent = state.done.get();
  ::ResetEvent(state.done.get());
  return ::ReadDirectoryChangesW(state.directory.get(), state.buffer.data(),
                                 static_cast<DWORD>(state.buffer.size() * sizeof(DWORD)), TRUE, change_kinds, nullptr,
                                 &state.overlapped, nullptr) != 0;
}

// The identity of a directory: its volume and its file index.
struct DirectoryId {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const DirectoryId&) const = default;
};

std::optional<DirectoryId> directory_id(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  return DirectoryId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

Handle open_directory(const fs::path& path, DWORD access, DWORD flags) {
  Handle handle(::CreateFileW(base::system_path(path).c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) {
    handle.release();
    return Handle();
  }
  return handle;
}

// True while the root's path still leads to the directory being watched:
// a removed or renamed root goes on reporting under its old handle.
bool root_still_there(const Notifier::State& state) {
  const Handle at_path = open_directory(state.root, FILE_READ_ATTRIBUTES, 0);
  if (!at_path) return false;
  const std::optional<DirectoryId> there = directory_id(at_path.get());
  return there && there == directory_id(state.directory.get());
}

// Opens the root and asks for the first read; false when no directory is
// there to watch.
bool watch_root(Notifier::State& state) {
  state.directory = open_directory(state.root, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED);
  if (!state.directory) return false;
  if (!directory_id(state.directory.get()) || !begin_read(state)) {
    state.directory.reset();
    return false;
  }
  return true;
}

// `reading`: a read is still asked for and must end before its buffer may go.
void lose_root(Notifier::State& state, const NotifierSink& sink, bool reading) {
  if (reading) {
    DWORD got = 0;
    ::CancelIoEx(state.directory.get(), &state.overlapped);
    ::GetOverlappedResult(state.directory.get(), &state.overlapped, &got, TRUE);
  }
  state.directory.reset();
  sink(RootChange::Lost);
}

void watch_changes(Notifier::State& state, const fs::path& root, const NotifierSink& sink) {
  bool root_check_due = false;
  for (;;) {
    if (!state.directory) {
      // nothing can be watched at a path with no directory: look at it
      // until one is there
      if (::WaitForSingleObject(state.stop.get(), lost_root_poll_ms) != WAIT_TIMEOUT) return;
      if (watch_root(state)) {
        sink(RootChange::Back);
        sink(root);
      }
      continue;
    }
    const HANDLE waits[2] = {state.done.get(), state.stop.get()};
    DWORD got = 0;
    const DWORD timeout = root_check_due ? root_check_delay_ms : root_recheck_ms;
    const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, timeout);
    if (woke == WAIT_TIMEOUT) {
      root_check_due = false;
      if (!root_still_there(state)) lose_root(state, sink, true);
      continue;
    }
    if (woke != WAIT_OBJECT_0) {
      ::CancelIoEx(state.directory.get(), &state.overlapped);
      ::GetOverlappedResult(state.directory.get(), &state.overlapped, &got, TRUE);
      return;
    }
    if (!::GetOverlappedResult(state.directory.get(), &state.overlapped, &got, FALSE)) {
      const std::string message = last_error_message();
      if (!root_still_there(state)) {
        lose_root(state, sink, false);
        continue;
      }
      // the root cannot be read any more
      sink(base::make_error(message));
      return;
    }
    if (got == 0) {
      // more changes came than the buffer holds and which ones is lost: the
      // root stands for all of them
      sink(base::make_error("the change buffer overflowed, so changes were lost; scanning again"));
      sink(root);
    } else {
      const auto* bytes = reinterpret_cast<const unsigned char*>(state.buffer.data());
      for (DWORD offset = 0;;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(bytes + offset);
        const std::wstring name(record->FileName, record->FileNameLength / sizeof(WCHAR));
        sink(root / fs::path(name));
        if (record->NextEntryOffset == 0) break;
        offset += record->NextEntryOffset;
      }
    }
    // a removed or renamed root is seen at its path once the changes pause
    root_check_due = true;
    if (!begin_read(state)) {
      if (!root_still_there(state)) {
        lose_root(state, sink, false);
        continue;
      }
      sink(base::make_error(last_error_message()));
      return;
    }
  }
}

}  // namespace

Notifier::Notifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
Notifier::Notifier(Notifier&&) noexcept = default;
Notifier& Notifier::operator=(Notifier&&) noexcept = default;
Notifier::~Notifier() = default;

namespace {

base::Error cannot_watch(const fs::path& root, const std::string& message) {
  return base::make_error("cannot watch " + base::path_display(root) + ": " + message);
}

// Why `root` is no directory to watch, in the words the other systems use;
// none when it is one.
std::optional<std::string> not_watchable(const fs::path& root) {
  const DWORD attributes = ::GetFileAttributesW(base::system_path(root).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::make_error_code(std::errc::no_such_file_or_directory).message();
    }
    return std::system_category().message(static_cast<int>(error));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return std::make_error_code(std::errc::not_a_directory).message();
  return std::nullopt;
}

}  // namespace

std::optional<DirectoryStamp> directory_stamp(const fs::path& path) {
  const Handle handle = open_directory(path, FILE_READ_ATTRIBUTES, 0);
  if (!handle) return std::nullopt;
  const std::optional<DirectoryId> id = directory_id(handle.get());
  FILE_BASIC_INFO times{};
  if (!id || !::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &times, sizeof times)) return std::nullopt;
  return DirectoryStamp{id->volume, (static_cast<std::uintmax_t>(id->index_high) << 32) | id->index_low,
                        times.ChangeTime.QuadPart};
}

base::Result<Notifier> start_notifier(const fs::path& root, NotifierSink sink, const base::ThreadStarter& start) {
  if (const std::optional<std::string> reason = not_watchable(root)) return base::fail(cannot_watch(root, *reason));
  auto state = std::make_unique<Notifier::State>();
  state->root = root;
  state->directory = open_directory(root, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED);
  if (!state->directory) return base::fail(cannot_watch(root, last_error_message()));
  state->stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  state->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->stop || !state->done) return base::fail(cannot_watch(root, last_error_message()));
  // the first read is asked for before returning, so that no change made
  // after start_notifier returns goes unseen
  if (!begin_read(*state)) return base::fail(cannot_watch(root, last_error_message()));
  Notifier::State* running = state.get();
  base::Result<std::thread> thread = base::start_worker_thread(
      start, [running, root, sink = std::move(sink)] { watch_changes(*running, root, sink); });
  if (!thread) {
    // the read asked for above must end before its buffer goes
    DWORD got = 0;
    ::CancelIoEx(state->directory.get(), &state->overlapped);
    ::GetOverlappedResult(state->directory.get(), &state->overlapped, &got, TRUE);
    return base::fail(thread.error());
  }
  state->thread = std::move(*thread);
  return Notifier(std::move(state));
}

}  // namespace tolvar::cli
