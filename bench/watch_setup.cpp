// Times the start of the change notifier on a directory tree: the walk and
// one watch per directory, which `watch` does before it waits for changes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/error.h"
#include "cli/watch/notifier.h"

int main(int argc, char** argv) {
  namespace cli = tolvar::cli;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_watch_setup <directory>\n");
    return 2;
  }
  std::size_t problems = 0;
  const auto start = std::chrono::steady_clock::now();
  tolvar::base::Result<cli::Notifier> notifier =
      cli::start_notifier(argv[1], [&problems](cli::NotifierEvent event) {
        // reports during the start come on this thread; later ones do not
        // matter here
        if (const tolvar::base::Error* error = std::get_if<tolvar::base::Error>(&event)) {
          ++problems;
          std::fprintf(stderr, "bench_watch_setup: %s\n", tolvar::base::outermost(*error).c_str());
        }
      });
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!notifier) {
    std::fprintf(stderr, "bench_watch_setup: %s\n", tolvar::base::outermost(notifier.error()).c_str());
    return 1;
  }
  std::printf("seconds=%.6f problems=%zu\n", elapsed.count(), problems);
  return 0;
}
