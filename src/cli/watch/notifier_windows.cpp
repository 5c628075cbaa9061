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
  Handle directory;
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

void watch_changes(Notifier::State& state, const fs::path& root, const NotifierSink& sink) {
  for (;;) {
    const HANDLE waits[2] = {state.done.get(), state.stop.get()};
    DWORD got = 0;
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
      ::CancelIoEx(state.directory.get(), &state.overlapped);
      ::GetOverlappedResult(state.directory.get(), &state.overlapped, &got, TRUE);
      return;
    }
    if (!::GetOverlappedResult(state.directory.get(), &state.overlapped, &got, FALSE)) {
      // the root itself went away or cannot be read any more
      sink(core::make_error(last_error_message()));
      return;
    }
    if (got == 0) {
      // more changes came than the buffer holds and which ones is lost: the
      // root stands for all of them
      sink(core::make_error("the change buffer overflowed, so changes were lost; scanning again"));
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
    if (!begin_read(state)) {
      sink(core::make_error(last_error_message()));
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

core::Error cannot_watch(const fs::path& root, const std::string& message) {
  return core::make_error("cannot watch " + core::path_display(root) + ": " + message);
}

// Why `root` is no directory to watch, in the words the other systems use;
// none when it is one.
std::optional<std::string> not_watchable(const fs::path& root) {
  const DWORD attributes = ::GetFileAttributesW(core::system_path(root).c_str());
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

core::Result<Notifier> start_notifier(const fs::path& root, NotifierSink sink) {
  if (const std::optional<std::string> reason = not_watchable(root)) return core::fail(cannot_watch(root, *reason));
  auto state = std::make_unique<Notifier::State>();
  state->directory.reset(::CreateFileW(core::system_path(root).c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  if (state->directory.get() == INVALID_HANDLE_VALUE) {
    state->directory.release();
    return core::fail(cannot_watch(root, last_error_message()));
  }
  state->stop.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  state->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!state->stop || !state->done) return core::fail(cannot_watch(root, last_error_message()));
  // the first read is asked for before returning, so that no change made
  // after start_notifier returns goes unseen
  if (!begin_read(*state)) return core::fail(cannot_watch(root, last_error_message()));
  state->thread = std::thread(watch_changes, std::ref(*state), root, std::move(sink));
  return Notifier(std::move(state));
}

}  // namespace tolvar::cli
