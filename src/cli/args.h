// The command line: its subcommands and options, and the parse into `Cli`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tolvar::cli {

// What `--format` selects.
enum class OutputFormat { Markdown, Json };

// What `--split` selects.
enum class SplitMode { Auto, Never };

// "markdown", "json"; "auto", "never": the names the command line accepts.
std::string_view to_string(OutputFormat format);
std::string_view to_string(SplitMode split);

// The value of an exactly matching name (case-sensitive), else none.
std::optional<OutputFormat> parse_output_format(std::string_view name);
std::optional<SplitMode> parse_split_mode(std::string_view name);

struct ScanCommand {
  std::filesystem::path root = ".";
  OutputFormat format = OutputFormat::Markdown;
  std::optional<std::filesystem::path> out{};
  std::optional<std::filesystem::path> dict_dir{};
  std::vector<std::string> includes{};  // in command-line order
  std::vector<std::string> excludes{};  // in command-line order
  bool no_schemas = false;
  bool full = false;
  SplitMode split = SplitMode::Auto;
  bool operator==(const ScanCommand&) const = default;
};

struct WatchCommand {
  std::filesystem::path root = ".";
  OutputFormat format = OutputFormat::Markdown;
  std::optional<std::filesystem::path> dict_dir{};
  std::vector<std::string> includes{};
  std::vector<std::string> excludes{};
  bool no_schemas = false;
  SplitMode split = SplitMode::Auto;
  bool operator==(const WatchCommand&) const = default;
};

struct InitCommand {
  std::filesystem::path root = ".";
  bool operator==(const InitCommand&) const = default;
};

struct McpCommand {
  std::optional<std::filesystem::path> dict_dir{};
  bool operator==(const McpCommand&) const = default;
};

// The chosen subcommand with its arguments, in display order.
using Commands = std::variant<ScanCommand, WatchCommand, InitCommand, McpCommand>;

// The parsed command line.
struct Cli {
  Commands command;
};

// How the process ends when the command line itself is the whole answer:
// help or version (status 0, text on standard output), or a usage error or a
// bare call (status 2, text on standard error).
struct CliExit {
  int status = 0;
  std::string out;
  std::string err;
};

// Parses the whole argument list; `args[0]` is the program's own path and is
// not matched. Returns the command to run, or how the process must end.
std::variant<Cli, CliExit> parse_command_line(const std::vector<std::string>& args);

}  // namespace tolvar::cli
