// Reports changes below a directory, at every depth, as the operating system
// announces them. One implementation per platform (notifier_linux.cpp,
// notifier_windows.cpp) behind this one interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "base/adapters/thread.h"
#include "base/error.h"
#include "base/result.h"

namespace tolvar::cli {

// What happened to the watched root itself: it was removed or its path
// leads elsewhere (nothing is watched until a directory is there again), or
// a directory is at its path again and is watched as at the start.
enum class RootChange { Lost, Back };

// One raw report: a path that changed in any way (created, removed, renamed,
// written, attributes changed), a problem of the notifier that does not
// stop it, such as changes it could not see, or a change of the root.
using NotifierEvent = std::variant<std::filesystem::path, base::Error, RootChange>;

// Receives every report, on the notifier's own thread (or on the thread
// that starts the notifier, for problems met while starting).
using NotifierSink = std::function<void(NotifierEvent)>;

// A running watch. Destroying it stops its thread; no report arrives after.
class Notifier {
 public:
  struct State;  // per platform
  explicit Notifier(std::unique_ptr<State> state);
  Notifier(Notifier&&) noexcept;
  Notifier& operator=(Notifier&&) noexcept;
  ~Notifier();

 private:
  std::unique_ptr<State> state_;
};

// Watches `root` and every directory below it, including directories made
// later. Reported paths are `root` joined with the path below it. Fails with
// the system's message when `root` itself cannot be watched; directories
// below it that cannot be watched are reported to `sink` instead. A lost
// root is reported, its path looked at until a directory is there again,
// and that one watched and reported with Back and then `root` itself; so is
// a root whose path leads to another directory, looked at once a second
// while nothing changes. The notifier's thread is started with `start`; when
// it cannot be, fails with "starting a worker thread" and the reason.
base::Result<Notifier> start_notifier(const std::filesystem::path& root, NotifierSink sink,
                                      const base::ThreadStarter& start = base::start_thread);

// Tells a directory from any other that has been at its path, a copy that
// kept the times of the one before it included: which directory it is and
// when anything about it last changed (its entries, its attributes, the
// times a copy sets), a time that no program can set.
struct DirectoryStamp {
  std::uintmax_t volume = 0;
  std::uintmax_t index = 0;
  std::int64_t changed = 0;  // in the system's own units
  bool operator==(const DirectoryStamp&) const = default;
};

// The stamp of the directory at `path`, links followed; none when no
// directory is there or the system cannot tell.
std::optional<DirectoryStamp> directory_stamp(const std::filesystem::path& path);

}  // namespace tolvar::cli
