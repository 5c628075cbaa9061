#include "cli/args.h"

#include <array>
#include <memory>
#include <sstream>
#include <utility>

#include <CLI/CLI.hpp>

#include "base/os.h"
#include "base/utf8.h"
#include "cli/suggest.h"

namespace tolvar::cli {

namespace {

constexpr std::string_view program_name = "tolvar";
// the build passes in the project version, so it is stated in one place only
constexpr std::string_view version_text = "tolvar " TOLVAR_VERSION;
constexpr std::string_view description = "Pre-computed LLM context for AI agents";

constexpr std::string_view help_subcommand = "help";

struct FormatName {
  OutputFormat value;
  std::string_view name;
};
constexpr std::array<FormatName, 2> format_names = {{{OutputFormat::Markdown, "markdown"},
                                                     {OutputFormat::Json, "json"}}};

struct SplitName {
  SplitMode value;
  std::string_view name;
  std::string_view help;
};
constexpr std::array<SplitName, 2> split_names = {
    {{SplitMode::Auto, "auto", "Split into per-area files when more than one sub-project is detected"},
     {SplitMode::Never, "never", "Always keep a single `context.md` index"}}};

// The texts as the parser fills them; turned into the typed records once the
// parse has succeeded, so a value that fails its check never reaches them.
struct RawArgs {
  std::string root = ".";
  std::string format = std::string(to_string(OutputFormat::Markdown));
  std::string out;
  std::string dict_dir;
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  bool no_schemas = false;
  bool full = false;
  std::string split = std::string(to_string(SplitMode::Auto));
  CLI::Option* out_option = nullptr;
  CLI::Option* dict_dir_option = nullptr;
};

// The parser binds to these fields by reference, so the whole definition
// lives behind one stable allocation.
struct Definition {
  CLI::App app{std::string(description), std::string(program_name)};
  std::vector<CLI::App*> subcommands;  // in the order of subcommand_rows
  std::vector<RawArgs> raw;
  CLI::App* help = nullptr;
  std::string help_target;
};

// Paths may hold any bytes the system allows, but never nothing.
CLI::Validator non_empty_path() {
  return CLI::Validator(
      [](std::string& value) { return value.empty() ? std::string("an empty path is not allowed") : std::string(); },
      "");
}

CLI::Validator unicode_text() {
  return CLI::Validator(
      [](std::string& value) {
        return base::is_valid_utf8(value) ? std::string() : std::string("invalid UTF-8 in value");
      },
      "");
}

// One of the declared names, matched exactly; a miss lists them all and
// points at the closest one, as the parser has no hints of its own.
CLI::Validator one_of(std::vector<std::string_view> names) {
  std::string listed = "{";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) listed += ",";
    listed += names[i];
  }
  listed += "}";
  // the listing doubles as the description the help shows after the value name
  return CLI::Validator(
      [names, listed](std::string& value) {
        for (std::string_view name : names) {
          if (value == name) return std::string();
        }
        std::string message = value + " not in " + listed;
        if (std::optional<std::string_view> close = closest_name(value, names)) {
          message += "\n\n  tip: a similar value exists: '" + std::string(*close) + "'";
        }
        return message;
      },
      listed);
}

std::vector<std::string_view> split_choices() {
  std::vector<std::string_view> names;
  for (const SplitName& entry : split_names) names.push_back(entry.name);
  return names;
}

std::string split_help() {
  std::string text = "Split a monorepo into per-sub-project files (auto when >1 detected)\nPossible values:";
  for (const SplitName& entry : split_names) {
    text += "\n  ";
    text += entry.name;
    text += ": ";
    text += entry.help;
  }
  return text;
}

void add_root(CLI::App& command, RawArgs& raw) {
  command.add_option("ROOT", raw.root)->type_name("")->default_str(".")->check(non_empty_path());
}

void add_format(CLI::App& command, RawArgs& raw) {
  std::vector<std::string_view> names;
  for (const FormatName& entry : format_names) names.push_back(entry.name);
  command.add_option("--format", raw.format)
      ->type_name("FORMAT")
      ->default_str(std::string(to_string(OutputFormat::Markdown)))
      ->check(one_of(names));
}

CLI::Option* add_path_option(CLI::App& command, const std::string& name, const std::string& value_name,
                             std::string& target) {
  return command.add_option(name, target)->type_name(value_name)->check(non_empty_path());
}

// Each occurrence appends exactly one value, kept whole.
void add_list_option(CLI::App& command, const std::string& name, const std::string& value_name,
                     std::vector<std::string>& target, const std::string& help) {
  command.add_option(name, target, help)->type_name(value_name)->allow_extra_args(false)->check(unicode_text());
}

void add_flag(CLI::App& command, const std::string& name, bool& target, const std::string& help) {
  command.add_flag(name, target, help)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void add_split(CLI::App& command, RawArgs& raw, const std::string& help) {
  command.add_option("--split", raw.split, help)
      ->type_name("SPLIT")
      ->default_str(std::string(to_string(SplitMode::Auto)))
      ->check(one_of(split_choices()));
}

void declare_scan(CLI::App& command, RawArgs& raw) {
  add_root(command, raw);
  add_format(command, raw);
  raw.out_option = add_path_option(command, "--out", "OUT", raw.out);
  raw.dict_dir_option = add_path_option(command, "--dict-dir", "DICT_DIR", raw.dict_dir);
  add_list_option(command, "--include", "INCLUDES", raw.includes,
                  "Glob patterns of files or directories to include. Repeatable");
  add_list_option(command, "--exclude", "EXCLUDES", raw.excludes,
                  "Glob patterns of files or directories to exclude. Repeatable");
  add_flag(command, "--no-schemas", raw.no_schemas, "Skip writing the auxiliary `.tolvar/schemas.md` file");
  add_flag(command, "--full", raw.full,
           "Also write the tool-only artifacts (`context.txt`, `context.ndjson`) alongside the chat-attachable ones");
  add_split(command, raw, split_help());
}

void declare_watch(CLI::App& command, RawArgs& raw) {
  add_root(command, raw);
  add_format(command, raw);
  raw.dict_dir_option = add_path_option(command, "--dict-dir", "DICT_DIR", raw.dict_dir);
  add_list_option(command, "--include", "INCLUDES", raw.includes, "");
  add_list_option(command, "--exclude", "EXCLUDES", raw.excludes, "");
  add_flag(command, "--no-schemas", raw.no_schemas, "");
  add_split(command, raw, "");
}

void declare_init(CLI::App& command, RawArgs& raw) { add_root(command, raw); }

void declare_mcp(CLI::App& command, RawArgs& raw) {
  raw.dict_dir_option = add_path_option(command, "--dict-dir", "DICT_DIR", raw.dict_dir);
}

std::optional<std::filesystem::path> optional_path(const CLI::Option* option, const std::string& value) {
  if (option == nullptr || option->count() == 0) return std::nullopt;
  return base::path_from_bytes(value);
}

// The checks above admit only declared names, so the lookups cannot miss.
OutputFormat format_of(const RawArgs& raw) { return parse_output_format(raw.format).value_or(OutputFormat::Markdown); }
SplitMode split_of(const RawArgs& raw) { return parse_split_mode(raw.split).value_or(SplitMode::Auto); }

Commands scan_command(RawArgs& raw) {
  return ScanCommand{base::path_from_bytes(raw.root), format_of(raw), optional_path(raw.out_option, raw.out),
                     optional_path(raw.dict_dir_option, raw.dict_dir), std::move(raw.includes),
                     std::move(raw.excludes), raw.no_schemas, raw.full, split_of(raw)};
}

Commands watch_command(RawArgs& raw) {
  return WatchCommand{base::path_from_bytes(raw.root),
                      format_of(raw),
                      optional_path(raw.dict_dir_option, raw.dict_dir),
                      std::move(raw.includes),
                      std::move(raw.excludes),
                      raw.no_schemas,
                      split_of(raw)};
}

Commands init_command(RawArgs& raw) { return InitCommand{base::path_from_bytes(raw.root)}; }

Commands mcp_command(RawArgs& raw) { return McpCommand{optional_path(raw.dict_dir_option, raw.dict_dir)}; }

// One row per subcommand, in the order the help lists them: its name, its
// one-line description, the options it declares and the record it becomes.
struct SubcommandRow {
  std::string_view name;
  std::string_view about;
  void (*declare)(CLI::App& command, RawArgs& raw);
  Commands (*to_command)(RawArgs& raw);
};

constexpr std::array<SubcommandRow, 4> subcommand_rows = {{
    {"scan", "One-shot scan; writes `.tolvar/conventions.md` + `.tolvar/schemas.md`", declare_scan, scan_command},
    {"watch", "Watch the filesystem and rewrite context on change", declare_watch, watch_command},
    {"init", "Initialize a `.tolvar/` directory in the current project", declare_init, init_command},
    {"mcp", "Run an MCP (Model Context Protocol) server on stdio", declare_mcp, mcp_command},
}};

std::unique_ptr<Definition> build_definition() {
  auto definition = std::make_unique<Definition>();
  definition->app.set_version_flag("-V,--version", std::string(version_text));
  definition->app.require_subcommand(1);
  // every subcommand's options bind into its own RawArgs, so all of them
  // are allocated before the first is declared
  definition->raw.resize(subcommand_rows.size());
  for (std::size_t i = 0; i < subcommand_rows.size(); ++i) {
    const SubcommandRow& row = subcommand_rows[i];
    CLI::App* command = definition->app.add_subcommand(std::string(row.name), std::string(row.about));
    row.declare(*command, definition->raw[i]);
    definition->subcommands.push_back(command);
  }
  definition->help =
      definition->app.add_subcommand(std::string(help_subcommand),
                                     "Print this message or the help of the given subcommand(s)");
  definition->help->add_option("COMMAND", definition->help_target)->type_name("");
  return definition;
}

// The message, the usage line of the command it concerns and a pointer to
// the help: what every usage error prints on standard error. A value that
// is not UTF-8 is shown with replacement characters.
std::string usage_error(const CLI::App& command, const std::string& command_path, const std::string& message) {
  std::string text = "error: " + base::to_valid_utf8(message) + "\n\n";
  text += CLI::Formatter().make_usage(&command, command_path);
  text += "\nFor more information, try '--help'.\n";
  return text;
}

std::string unknown_subcommand(const Definition& definition, const std::string& name) {
  std::string message = "unrecognized subcommand '" + name + "'";
  std::vector<std::string_view> known;
  for (const SubcommandRow& row : subcommand_rows) known.push_back(row.name);
  known.push_back(help_subcommand);
  if (std::optional<std::string_view> close = closest_name(name, known)) {
    message += "\n\n  tip: a similar subcommand exists: '" + std::string(*close) + "'";
  }
  return usage_error(definition.app, std::string(program_name), message);
}

bool is_subcommand_name(std::string_view name) {
  for (const SubcommandRow& row : subcommand_rows) {
    if (name == row.name) return true;
  }
  return name == help_subcommand;
}

// The `help` subcommand: the help of the top command or of the named one.
// Answered before the parser runs, which would otherwise take a subcommand
// name after `help` as a second subcommand.
CliExit answer_help(const Definition& definition, const std::vector<std::string>& args) {
  if (args.size() == 2) return CliExit{0, definition.app.help(), ""};
  const std::string& target = args[2];
  if (args.size() > 3) {
    return CliExit{2, "", usage_error(*definition.help, std::string(program_name) + " help",
                                      "The following argument was not expected: " + args[3])};
  }
  if (target == "-h" || target == "--help") return CliExit{0, definition.help->help(std::string(program_name)), ""};
  if (!is_subcommand_name(target)) return CliExit{2, "", unknown_subcommand(definition, target)};
  return CliExit{0, definition.app.get_subcommand(target)->help(std::string(program_name)), ""};
}

// A first word that the top command does not know: a stray option, or a
// name that is not a subcommand (with a hint when it is close to one).
std::optional<CliExit> check_first_word(const Definition& definition, const std::string& word) {
  constexpr std::array<std::string_view, 4> top_flags = {"-h", "--help", "-V", "--version"};
  for (std::string_view flag : top_flags) {
    if (word == flag) return std::nullopt;
  }
  if (word.starts_with("-")) {
    return CliExit{2, "", usage_error(definition.app, std::string(program_name),
                                      "The following argument was not expected: " + word)};
  }
  if (!is_subcommand_name(word)) return CliExit{2, "", unknown_subcommand(definition, word)};
  return std::nullopt;
}

// A flag takes no value. The parser would read "--full=true" as a plain
// "--full" and "--full=false" as no flag at all, so any value joined to a
// flag the chosen subcommand declares is refused before the parser runs.
// Words after "--" are positional and left alone.
std::optional<CliExit> check_flag_values(const Definition& definition, const std::vector<std::string>& args) {
  constexpr std::array<std::string_view, 2> flags = {"--no-schemas", "--full"};
  const CLI::App* command = nullptr;
  for (const CLI::App* candidate : definition.subcommands) {
    if (candidate->get_name() == args[1]) command = candidate;
  }
  if (command == nullptr) return std::nullopt;
  for (std::size_t i = 2; i < args.size() && args[i] != "--"; ++i) {
    const std::string& word = args[i];
    for (std::string_view flag : flags) {
      if (!word.starts_with(flag) || word.size() <= flag.size() || word[flag.size()] != '=') continue;
      if (command->get_option_no_throw(std::string(flag)) == nullptr) continue;
      return CliExit{2, "",
                     usage_error(*command, std::string(program_name) + " " + args[1],
                                 std::string(flag) + ": unexpected value '" + word.substr(flag.size() + 1) + "'")};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view to_string(OutputFormat format) {
  for (const FormatName& entry : format_names) {
    if (entry.value == format) return entry.name;
  }
  return {};
}

std::string_view to_string(SplitMode split) {
  for (const SplitName& entry : split_names) {
    if (entry.value == split) return entry.name;
  }
  return {};
}

std::optional<OutputFormat> parse_output_format(std::string_view name) {
  for (const FormatName& entry : format_names) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

std::optional<SplitMode> parse_split_mode(std::string_view name) {
  for (const SplitName& entry : split_names) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

std::variant<Cli, CliExit> parse_command_line(const std::vector<std::string>& args) {
  std::unique_ptr<Definition> definition = build_definition();
  CLI::App& app = definition->app;
  if (args.size() <= 1) return CliExit{2, "", app.help()};
  if (std::optional<CliExit> refused = check_first_word(*definition, args[1])) return *refused;
  // help on the top command answers at once, whatever follows it; the
  // parser would show the help of a subcommand named later instead
  if (args[1] == "-h" || args[1] == "--help") return CliExit{0, app.help(), ""};
  if (args[1] == help_subcommand) return answer_help(*definition, args);
  if (std::optional<CliExit> refused = check_flag_values(*definition, args)) return *refused;

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForHelp& request) {
    std::ostringstream out;
    std::ostringstream err;
    app.exit(request, out, err);
    return CliExit{0, out.str(), ""};
  } catch (const CLI::CallForVersion& request) {
    return CliExit{0, std::string(request.what()) + "\n", ""};
  } catch (const CLI::Error& error) {
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    if (chosen.empty()) return CliExit{2, "", usage_error(app, std::string(program_name), error.what())};
    const CLI::App& command = *chosen.back();
    return CliExit{2, "", usage_error(command, std::string(program_name) + " " + command.get_name(), error.what())};
  }

  for (std::size_t index = 0; index < definition->subcommands.size(); ++index) {
    if (definition->subcommands[index]->parsed()) {
      return Cli{subcommand_rows[index].to_command(definition->raw[index])};
    }
  }
  return CliExit{2, "", usage_error(app, std::string(program_name), "a subcommand is required")};
}

}  // namespace tolvar::cli
