// The loop of the watch command: one rescan per batch of changes, or per
// backlog of batches that came while a rescan ran.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.h"
#include "base/warn.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/watch/channel.h"
#include "cli/watch/debouncer.h"

namespace tolvar::cli {

// A batch of changes goes once the tree has been quiet for the first, or,
// while changes keep coming, the second after it began.
inline constexpr DebounceTimes watch_times{.quiet = std::chrono::milliseconds(250),
                                           .longest = std::chrono::milliseconds(3000)};

// Takes messages from `channel` until it is closed. Every message waiting
// when the loop takes one is taken with it: together their batches run
// `rescan` once, when any of their paths lies outside `root`/.tolvar (the
// command's own writes; the directory itself counts unless it is there as
// the last run left it) and the root is not lost. Batches that came during
// a rescan wait for the next message and go with it when `hand_on_soon`
// (the changed paths not handed on yet, which it hands on within the quiet
// time) holds such a path. A failed rescan warns
// "tolvar: rescan failed: " and the outermost message, a notifier problem
// "tolvar-watch: " and its message; a lost root and its return warn a
// "tolvar-watch: " line each.
void run_watch_loop(Channel<WatchMessage>& channel, const std::filesystem::path& root,
                    const std::function<base::Result<void>()>& rescan,
                    const std::function<std::vector<std::filesystem::path>()>& hand_on_soon,
                    const base::Warn& warn);

// Scans, then rescans whenever files under `root` change, until the process
// is ended. Fails only when the first scan fails or `root` cannot be watched.
base::Result<void> run_watch(const std::filesystem::path& root, OutputFormat format,
                             const std::optional<std::filesystem::path>& dict_dir, const ScanRunOptions& options);

}  // namespace tolvar::cli
