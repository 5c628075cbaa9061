/*
 * Prepares the process's standard streams and interrupt handling, parses the arguments, and either
 * ends with the parse's own status and text or runs the chosen subcommand. A subcommand failure is
 * printed as "Error: " with the rendered error chain and ends with status 1, apart from the status
 * 2 a usage error gets.
 */
#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/watch/watch.h"
#include "base/error.h"
#include "base/os.h"
#include "base/output_directory.h"

namespace {

namespace base = tolvar::base;
namespace cli = tolvar::cli;

// Each alternative of the variant reaches exactly one run function; the command is taken by value
// so its glob lists can be moved into the options.
base::Result<void> run_command(cli::Commands command) {
  return std::visit(
      [](auto& chosen) -> base::Result<void> {
        using Chosen = std::decay_t<decltype(chosen)>;
        if constexpr (std::is_same_v<Chosen, cli::ScanCommand>) {
          // A null pool makes run_scan start its own pool for this single run.
          const cli::ScanRunOptions options{std::move(chosen.includes), std::move(chosen.excludes),
                                            chosen.no_schemas, chosen.full, chosen.split, nullptr};
          return cli::run_scan(chosen.root, chosen.format, chosen.out, chosen.dict_dir, options);
        } else if constexpr (std::is_same_v<Chosen, cli::WatchCommand>) {
          // Watch has no `--full`, so `full` is fixed to false here.
          const cli::ScanRunOptions options{std::move(chosen.includes), std::move(chosen.excludes),
                                            chosen.no_schemas, false, chosen.split, nullptr};
          return cli::run_watch(chosen.root, chosen.format, chosen.dict_dir, options);
        } else if constexpr (std::is_same_v<Chosen, cli::InitCommand>) {
          return cli::run_init(chosen.root);
        } else {
          return cli::run_mcp(chosen.dict_dir);
        }
      },
      command);
}

}  // namespace

int main(int argc, char** argv) {
  // first, before anything is opened: a file or the protocol's copy of
  // standard output at a closed standard number would get what is printed there
  base::fill_closed_standard_descriptors();
  base::use_binary_stdio();
  // Ctrl-C is how a watch is stopped: it must not leave a half-written file
  base::remove_temporary_file_on_interrupt();
  const std::vector<std::string> args = base::program_arguments(argc, argv);
  std::variant<cli::Cli, cli::CliExit> parsed = cli::parse_command_line(args);
  // Both texts are printed; the one a case does not use is empty and prints nothing.
  if (const cli::CliExit* exit = std::get_if<cli::CliExit>(&parsed)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  base::Result<void> result = run_command(std::move(std::get<cli::Cli>(parsed).command));
  if (!result) {
    const std::string text = "Error: " + base::render_chain(result.error()) + "\n";
    std::fputs(text.c_str(), stderr);
    return 1;
  }
  return 0;
}
