#include "cli/watch/watch.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"

namespace tolvar::cli {
namespace {

namespace fs = std::filesystem;

using Batch = std::vector<fs::path>;

struct LoopRun {
  int rescans = 0;
  std::vector<std::string> lines;
};

// Sends `messages`, closes the channel and runs the loop to its end, every
// rescan answering `outcome`.
LoopRun run_loop(std::vector<WatchMessage> messages, const fs::path& output_dir, const core::Result<void>& outcome) {
  Channel<WatchMessage> channel;
  for (WatchMessage& message : messages) channel.send(std::move(message));
  channel.close();
  LoopRun run;
  run_watch_loop(
      channel, output_dir,
      [&] {
        ++run.rescans;
        return outcome;
      },
      [&](std::string_view line) { run.lines.emplace_back(line); });
  return run;
}

TEST(WatchTest, RescansOncePerBatchThatHoldsAChangeOfTheUser) {
  struct Case {
    const char* name;
    std::vector<WatchMessage> messages;
    int rescans;
  };
  const fs::path root = "proj";
  const Case cases[] = {
      {"one path", {Batch{root / "src/a.ts"}}, 1},
      {"many paths, one run", {Batch{root / "a.ts", root / "b.ts", root / "src", root / "src/c.py"}}, 1},
      {"each batch its own run", {Batch{root / "a.ts"}, Batch{root / "a.ts"}}, 2},
      {"an empty batch", {Batch{}}, 0},
      {"only the command's own writes", {Batch{root / ".tolvar/context.md", root / ".tolvar/conventions.md"}}, 0},
      {"own writes deeper down", {Batch{root / ".tolvar/sub/x"}}, 0},
      {"own writes beside a user's change", {Batch{root / ".tolvar/context.md", root / "src/a.ts"}}, 1},
      {"the output directory itself removed", {Batch{root / ".tolvar"}}, 1},
      {"a name that only begins like it", {Batch{root / ".tolvar-old/x", root / ".tolvarx"}}, 1},
      {"an output directory of a subproject", {Batch{root / "web/.tolvar/context.md"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoopRun run = run_loop(c.messages, root / ".tolvar", core::ok());
    EXPECT_EQ(run.rescans, c.rescans);
    EXPECT_TRUE(run.lines.empty());
  }
}

TEST(WatchTest, OwnWritesAreToldApartWhateverTheRootLooksLike) {
  struct Case {
    fs::path root;
    fs::path written;
  };
  const Case cases[] = {
      {".", "./.tolvar/context.md"},
      {"proj/", "proj/.tolvar/context.md"},
      {"/abs/proj", "/abs/proj/.tolvar/area-web.md"},
      {"a/../proj", "a/../proj/.tolvar/context.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root.string());
    EXPECT_EQ(run_loop({Batch{c.written}}, c.root / ".tolvar", core::ok()).rescans, 0);
  }
}

TEST(WatchTest, FailuresAndNotifierProblemsAreOneLineEachAndTheLoopGoesOn) {
  const core::Error scan_failure =
      core::add_context(core::make_error("IO error for operation on /gone: No such file or directory"),
                        "scanning /gone");
  const core::Error notifier_problem = core::add_context(core::make_error("inner"), "the event queue overflowed");
  const LoopRun run = run_loop({Batch{"/gone/a.ts"}, notifier_problem, Batch{"/gone/b.ts"}}, "/gone/.tolvar",
                               core::fail(scan_failure));
  EXPECT_EQ(run.rescans, 2);
  EXPECT_EQ(run.lines, (std::vector<std::string>{"tolvar: rescan failed: scanning /gone",
                                                 "tolvar-watch: the event queue overflowed",
                                                 "tolvar: rescan failed: scanning /gone"}));
}

TEST(WatchTest, EndsWhenTheChannelClosesAfterTakingWhatWasSent) {
  EXPECT_EQ(run_loop({}, ".tolvar", core::ok()).rescans, 0);
  EXPECT_EQ(run_loop({Batch{"a"}, Batch{"b"}, Batch{"c"}}, ".tolvar", core::ok()).rescans, 3);
}

}  // namespace
}  // namespace tolvar::cli
