// The loop of the watch command: one rescan per batch of changes.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "base/result.h"
#include "base/warn.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/watch/channel.h"
#include "cli/watch/debouncer.h"

namespace tolvar::cli {

// How long a path must stay unchanged before its change is handed on.
inline constexpr std::chrono::milliseconds watch_quiet_time{250};

// Takes messages from `channel` until it is closed. A batch with a path
// outside `output_dir` runs `rescan` once; a failed rescan warns "tolvar:
// rescan failed: " and the outermost message, a notifier problem
// "tolvar-watch: " and its message. Paths inside `output_dir` are the
// command's own writes and never start a rescan.
void run_watch_loop(Channel<WatchMessage>& channel, const std::filesystem::path& output_dir,
                    const std::function<core::Result<void>()>& rescan, const core::Warn& warn);

// Scans, then rescans whenever files under `root` change, until the process
// is ended. Fails only when the first scan fails or `root` cannot be watched.
core::Result<void> run_watch(const std::filesystem::path& root, OutputFormat format,
                             const std::optional<std::filesystem::path>& dict_dir, const ScanRunOptions& options);

}  // namespace tolvar::cli
