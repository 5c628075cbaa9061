/*
 * Drives run_watch_loop with scripted channel traffic and checks which changes lead to a rescan
 * and which lines the loop writes. run_loop feeds the channel in waves: the first is there before
 * the loop starts, and each later one is sent from inside the rescan callback, so the loop sees
 * changes that came while it was rescanning. Messages marked as still gathering are sent when the
 * loop calls its hand-on callback, or else at the next rescan. LoopRun records each rescan as a
 * "(rescan)" line among the loop's own output, so the order of rescans, problem reports and root
 * changes is compared in one vector. The channel closes once the last wave and anything held have
 * gone, which ends the loop.
 */
#include "cli/watch/watch.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/error.h"
#include "support/temp_project.h"

namespace tolvar::cli {
namespace {

namespace fs = std::filesystem;

using Batch = std::vector<fs::path>;

// What one run of the loop left behind: the rescan count and every line, with each rescan marked
// where it happened in the line order.
struct LoopRun {
  int rescans = 0;
  std::vector<std::string> lines;
};

// Runs the loop on `root` to its end. `waves[0]` is waiting when the loop
// starts; each rescan sends the next wave, as changes that come while it
// runs; the channel closes after the last wave. `gathering[i]`, when given,
// is what is still gathering once wave i is sent: it is handed on when the
// loop asks for what is gathering, as the debouncer then does within the
// quiet time, else during the next rescan (so a case must lead to one or the
// other, or the loop waits for ever). Every rescan answers `outcome` and is
// noted as a line "(rescan)".
LoopRun run_loop(std::vector<std::vector<WatchMessage>> waves, const fs::path& root,
                 const base::Result<void>& outcome, std::vector<std::vector<WatchMessage>> gathering = {}) {
  Channel<WatchMessage> channel;
  std::size_t next_wave = 0;
  std::vector<WatchMessage> held;
  // the paths of the batches held
  const auto hand_on_held = [&] {
    std::vector<fs::path> paths;
    for (WatchMessage& message : held) {
      // Only Batch messages add paths; a RootChange or an error that was held back is still sent,
      // but it adds no path to what the loop is told is gathering.
      if (const Batch* batch = std::get_if<Batch>(&message)) paths.insert(paths.end(), batch->begin(), batch->end());
      channel.send(std::move(message));
    }
    held.clear();
    // Once no wave is left, what was held was the last traffic, so the channel closes here;
    // otherwise the loop would wait for ever after taking it.
    if (next_wave >= waves.size()) channel.close();
    return paths;
  };
  const auto send_next_wave = [&] {
    // Whatever was still gathering after the previous wave goes out first, ahead of the new wave,
    // as if the debouncer had finished during the rescan.
    hand_on_held();
    if (next_wave < waves.size()) {
      for (WatchMessage& message : waves[next_wave]) channel.send(std::move(message));
      // The new gathering replaces held, which hand_on_held has just emptied.
      if (next_wave < gathering.size()) held = std::move(gathering[next_wave]);
    }
    ++next_wave;
    // The channel stays open while something is held, so that a later hand-on or rescan can still
    // send it. With nothing held after the last wave, it closes here: waves {{a}} with no
    // gathering close on the first call, before the loop starts, and the loop still takes a.
    if (next_wave >= waves.size() && held.empty()) channel.close();
  };
  // The first wave is waiting before the loop starts.
  send_next_wave();
  LoopRun run;
  run_watch_loop(
      channel, root,
      [&] {
        ++run.rescans;
        run.lines.emplace_back("(rescan)");
        // Sending from within the rescan makes these messages arrive while the loop is busy
        // rescanning.
        send_next_wave();
        return outcome;
      },
      hand_on_held, [&](std::string_view line) { run.lines.emplace_back(line); });
  return run;
}

// One batch yields at most one rescan, and only if some path in it lies outside root/.tolvar. The
// directory path itself counts here because proj does not exist on disk. Names that merely start
// with .tolvar, and a .tolvar below a subdirectory, are the user's.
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
    // A single wave: the channel closes after it, so the loop ends once the batch is handled.
    const LoopRun run = run_loop({c.messages}, root, base::ok());
    EXPECT_EQ(run.rescans, c.rescans);
    // No other line is expected, so a rescan that succeeds writes nothing of its own.
    EXPECT_EQ(run.lines, std::vector<std::string>(static_cast<std::size_t>(c.rescans), "(rescan)"));
  }
}

// The written path is joined onto the root as spelled. The loop must therefore recognise
// root/.tolvar alike for ".", for a root with a trailing slash, for an absolute root and for one
// with a ".." component.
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
    EXPECT_EQ(run_loop({{Batch{c.written}}}, c.root, base::ok()).rescans, 0);
  }
}

// The bare .tolvar path is checked against the disk. A directory there is taken as the command's
// own output, while its absence, or a plain file in its place, needs a rescan.
TEST(WatchTest, TheOutputDirectoryItselfCountsUnlessItIsAsTheLastRunLeftIt) {
  enum class There { Directory, Nothing, File };
  struct Case {
    const char* name;
    There there;
    int rescans;
  };
  const Case cases[] = {
      {"as the last run left it", There::Directory, 0},
      {"removed", There::Nothing, 1},
      {"a file in its place", There::File, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh project per case, so what one case creates at .tolvar is not seen by the next.
    testing::TempProject project;
    if (c.there == There::Directory) fs::create_directory(project.path(".tolvar"));
    if (c.there == There::File) project.write(".tolvar", "");
    EXPECT_EQ(run_loop({{Batch{project.path(".tolvar")}}}, project.root(), base::ok()).rescans, c.rescans);
  }
}

// Trace: a.ts gives the first rescan, which sends the second wave. Its three batches, one of them
// an own write, give only one rescan together. That rescan sends the third wave, which holds only
// an own write, so no third rescan follows.
TEST(WatchTest, BatchesThatCameDuringARescanGiveOneRescanAfterIt) {
  const LoopRun run = run_loop({{Batch{"p/a.ts"}},
                                {Batch{"p/b.ts"}, Batch{"p/.tolvar/context.md"}, Batch{"p/c.ts"}},
                                {Batch{"p/.tolvar/context.md"}}},
                               "p", base::ok());
  EXPECT_EQ(run.rescans, 2);
}

// After a rescan, batches that came during it are held back while the hand-on callback reports a
// user's path still gathering, so they join into one rescan with it. Gathered paths that are all
// own writes, or a batch the loop was idle waiting for, are rescanned at once. A loss of the root
// among the gathered messages drops the pending rescan.
TEST(WatchTest, BatchesThatCameDuringARescanWaitForChangesStillGathering) {
  const std::string lost = "tolvar-watch: p was removed or moved away; waiting for it to come back";
  // shows by its line whether the rescan came before or after what was gathering
  const base::Error problem = base::make_error("the event queue overflowed");
  struct Case {
    const char* name;
    std::vector<std::vector<WatchMessage>> waves;
    std::vector<std::vector<WatchMessage>> gathering;
    std::vector<std::string> lines;
  };
  // In the first case the gathered d.ts makes the loop take the gathered messages first, so the
  // overflow line comes before the second rescan. In the second case only an own write is
  // gathering, so the rescan runs first and the line follows it.
  const Case cases[] = {
      {"one rescan once the last change has come",
       {{Batch{"p/a.ts"}}, {Batch{"p/b.ts"}, Batch{"p/c.ts"}}},
       {{}, {Batch{"p/.tolvar/context.md", "p/d.ts"}, problem}},
       {"(rescan)", "tolvar-watch: the event queue overflowed", "(rescan)"}},
      {"the command's own writes still gathering hold nothing back",
       {{Batch{"p/a.ts"}}, {Batch{"p/b.ts"}}},
       {{}, {Batch{"p/.tolvar/context.md"}, problem}},
       {"(rescan)", "(rescan)", "tolvar-watch: the event queue overflowed"}},
      {"a batch the loop waited for runs at once, though more is gathering",
       {{Batch{"p/a.ts"}}},
       {{Batch{"p/b.ts"}}},
       {"(rescan)", "(rescan)"}},
      {"the root lost while the changes gathered: no rescan",
       {{Batch{"p/a.ts"}}, {Batch{"p/b.ts"}}},
       {{}, {Batch{"p/c.ts"}, RootChange::Lost}},
       {"(rescan)", lost}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_loop(c.waves, "p", base::ok(), c.gathering).lines, c.lines);
  }
}

// Only the outermost context of an error is printed, after the "tolvar: rescan failed: " or
// "tolvar-watch: " prefix; the inner messages do not appear. A failing rescan does not stop the
// loop: the second wave, sent during the first rescan, still gives its notifier line and a second
// rescan.
TEST(WatchTest, FailuresAndNotifierProblemsAreOneLineEachAndTheLoopGoesOn) {
  const base::Error scan_failure =
      base::add_context(base::make_error("IO error for operation on /gone: No such file or directory"),
                        "scanning /gone");
  const base::Error notifier_problem = base::add_context(base::make_error("inner"), "the event queue overflowed");
  const LoopRun run = run_loop({{Batch{"/gone/a.ts"}}, {notifier_problem, Batch{"/gone/b.ts"}}}, "/gone",
                               base::fail(scan_failure));
  EXPECT_EQ(run.lines, (std::vector<std::string>{"(rescan)", "tolvar: rescan failed: scanning /gone",
                                                 "tolvar-watch: the event queue overflowed", "(rescan)",
                                                 "tolvar: rescan failed: scanning /gone"}));
}

// A Lost message drops changes taken before it in the same wave and ignores those after it until
// Back. Both lines name the root as given. After Back, a batch holding the root itself gives one
// rescan.
TEST(WatchTest, ALostRootIsSaidOnceAndNotRescannedUntilItIsBack) {
  const std::string lost = "tolvar-watch: proj was removed or moved away; waiting for it to come back";
  const std::string back = "tolvar-watch: proj is back; watching it again";
  struct Case {
    const char* name;
    std::vector<std::vector<WatchMessage>> waves;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"changes just before the loss start nothing",
       {{Batch{"proj/a.ts"}, RootChange::Lost}},
       {lost}},
      {"nor do changes reported after it",
       {{RootChange::Lost, Batch{"proj/a.ts"}}},
       {lost}},
      {"back with its root reported: one rescan",
       {{Batch{"proj/a.ts"}}, {RootChange::Lost, RootChange::Back, Batch{"proj"}}},
       {"(rescan)", lost, back, "(rescan)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_loop(c.waves, "proj", base::ok()).lines, c.lines);
  }
}

// Messages sent before the close are still taken. Each of the three waves is sent by the previous
// rescan and holds a user's change, so there are three rescans. A single empty wave closes the
// channel at once and gives none.
TEST(WatchTest, EndsWhenTheChannelClosesAfterTakingWhatWasSent) {
  EXPECT_EQ(run_loop({{}}, ".", base::ok()).rescans, 0);
  EXPECT_EQ(run_loop({{Batch{"a"}}, {Batch{"b"}}, {Batch{"c"}}}, ".", base::ok()).rescans, 3);
}

}  // namespace
}  // namespace tolvar::cli
