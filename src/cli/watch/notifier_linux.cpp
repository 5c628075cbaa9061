#include "cli/watch/notifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/path_text.h"

namespace tolvar::cli {

namespace fs = std::filesystem;

namespace {

// Everything that changes a directory's entries, a file's content or its
// attributes; reads and opens are not changes.
constexpr std::uint32_t change_mask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Below the root a link is not followed: the walk of a scan does not
// follow it either, and a link back up would watch the tree again.
constexpr std::uint32_t below_root_mask = change_mask | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

constexpr const char* watch_limit_reached =
    "the system's limit on inotify watches (fs.inotify.max_user_watches) is reached";

std::string system_message(int error_number) { return std::generic_category().message(error_number); }

// True when `path` is `dir` or lies below it; both were built by joining
// names onto the same root, so comparing components is enough.
bool is_within(const fs::path& path, const fs::path& dir) {
  auto path_it = path.begin();
  for (auto dir_it = dir.begin(); dir_it != dir.end(); ++dir_it, ++path_it) {
    if (path_it == path.end() || *path_it != *dir_it) return false;
  }
  return true;
}

core::Error watch_limit_error(const fs::path& top, std::size_t unwatched) {
  const bool one = unwatched == 1;
  return core::make_error(std::string(watch_limit_reached) + ": " + std::to_string(unwatched) +
                          (one ? " directory" : " directories") + " from " + core::path_display(top) + " down " +
                          (one ? "is" : "are") + " not watched, so changes in them go unseen");
}

}  // namespace

struct Notifier::State {
  int inotify_fd = -1;
  int stop_fd = -1;
  fs::path root;
  int root_watch = -1;
  NotifierSink sink;
  std::unordered_map<int, fs::path> watched;  // watch descriptor to directory
  std::thread thread;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      // the watcher thread sleeps in poll() until this descriptor is readable
      [[maybe_unused]] const ssize_t written = ::write(stop_fd, &one, sizeof one);
      thread.join();
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  void report(NotifierEvent event) const { sink(std::move(event)); }

  // Watches `top` and every directory below it that is not yet watched
  // under its present path; directories that cannot be watched are reported.
  // With `report_found`, so is every entry below `top`: in a directory that
  // is new, they were made before the watch could see them.
  void watch_tree(const fs::path& top, std::uint32_t top_mask, bool report_found) {
    std::size_t over_limit = 0;
    std::vector<std::pair<fs::path, std::uint32_t>> pending{{top, top_mask}};
    while (!pending.empty()) {
      auto [dir, mask] = std::move(pending.back());
      pending.pop_back();
      const int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), mask);
      if (wd < 0) {
        const int error_number = errno;
        if (error_number == ENOSPC) {
          ++over_limit;  // the walk goes on to count what goes unseen
        } else {
          // gone or replaced by a file since it was listed: its parent's
          // event says so; anything else leaves a hole the user must know of
          if (error_number != ENOENT && error_number != ENOTDIR) {
            report(core::make_error("cannot watch " + core::path_display(dir) + ": " + system_message(error_number)));
          }
          continue;
        }
      } else {
        auto [entry, inserted] = watched.try_emplace(wd, dir);
        if (!inserted && entry->second != dir) {
          // the same directory seen again under another path: a bind mount
          // of an ancestor would otherwise be walked without end
          if (is_within(dir, entry->second)) continue;
          entry->second = dir;
        }
      }
      std::error_code error;
      for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, error), end;
           !error && it != end; it.increment(error)) {
        if (report_found) report(it->path());
        std::error_code type_error;
        if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
          pending.emplace_back(it->path(), below_root_mask);
        }
      }
    }
    if (over_limit > 0) report(watch_limit_error(top, over_limit));
  }

  // A directory moved away, or about to be seen again under its new name:
  // its old watches would report paths that no longer exist.
  void forget_tree(const fs::path& dir) {
    for (auto it = watched.begin(); it != watched.end();) {
      if (it->first != root_watch && is_within(it->second, dir)) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = watched.erase(it);
      } else {
        ++it;
      }
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      report(core::make_error(
          "the inotify event queue overflowed (fs.inotify.max_queued_events), so changes were lost; scanning again"));
      // directories made while events were lost have no watch yet
      watch_tree(root, change_mask | IN_ONLYDIR, false);
      report(root);
      return;
    }
    const auto dir = watched.find(event.wd);
    if (dir == watched.end()) return;  // a watch already given up
    if (event.mask & IN_IGNORED) {
      watched.erase(dir);
      return;
    }
    const fs::path path = event.len > 0 ? dir->second / event.name : dir->second;
    if (event.mask & IN_ISDIR) {
      if (event.mask & IN_MOVED_FROM) forget_tree(path);
      // watched before it is reported: whoever acts on the report may
      // write into it at once
      if (event.mask & (IN_CREATE | IN_MOVED_TO)) watch_tree(path, below_root_mask, true);
    }
    report(path);
  }

  void run() {
    // large enough for many events at once, aligned as the events are
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      // no time limit: an idle watch sleeps here and costs nothing
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        report(core::make_error("waiting for changes failed: " + system_message(errno)));
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents == 0) continue;
      // one read per wake-up: with more to read, poll() returns at once,
      // and a stop request is seen even while changes keep coming
      const ssize_t length = ::read(inotify_fd, buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        report(core::make_error("reading changes failed: " + system_message(errno)));
        return;
      }
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        handle(*event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }
};

Notifier::Notifier(std::unique_ptr<State> state) : state_(std::move(state)) {}
Notifier::Notifier(Notifier&&) noexcept = default;
Notifier& Notifier::operator=(Notifier&&) noexcept = default;
Notifier::~Notifier() = default;

core::Result<Notifier> start_notifier(const fs::path& root, NotifierSink sink) {
  auto state = std::make_unique<Notifier::State>();
  state->root = root;
  state->sink = std::move(sink);
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) {
    const int error_number = errno;
    std::string message = "cannot start watching for changes: " + system_message(error_number);
    if (error_number == EMFILE) {
      message += " (the system's limit fs.inotify.max_user_instances, or that on open files, is reached)";
    }
    return core::fail(core::make_error(message));
  }
  state->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stop_fd < 0) {
    return core::fail(core::make_error("cannot start watching for changes: " + system_message(errno)));
  }
  // the root itself may be a link to the project: that one is followed
  state->root_watch = ::inotify_add_watch(state->inotify_fd, root.c_str(), change_mask | IN_ONLYDIR);
  if (state->root_watch < 0) {
    const int error_number = errno;
    const std::string reason = error_number == ENOSPC ? watch_limit_reached : system_message(error_number);
    return core::fail(core::make_error("cannot watch " + core::path_display(root) + ": " + reason));
  }
  // the root is watched already, so this only walks the tree below it
  state->watch_tree(root, change_mask | IN_ONLYDIR, false);
  Notifier::State* running = state.get();
  state->thread = std::thread([running] { running->run(); });
  return Notifier(std::move(state));
}

}  // namespace tolvar::cli
