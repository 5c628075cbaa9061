#include "core/walk/ignore_rules.h"

#include <string>
#include <system_error>
#include <utility>

#include "base/text_file.h"
#include "base/utf8.h"
#include "base/os.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// Far beyond any real ignore or configuration file, and a bound on what a
// hostile one (a link to an endless file) can make the walk hold.
constexpr std::uintmax_t max_ignore_file_bytes = 16 * 1024 * 1024;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Calls `each` with every line of `text`, without its LF or CRLF ending.
template <typename F>
void for_each_line(std::string_view text, F each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// A git configuration value: quotes removed, escapes resolved, and an
// unquoted "#" or ";" starting a comment.
std::string config_value(std::string_view raw) {
  std::string value;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
    } else if (!quoted && (c == '#' || c == ';')) {
      break;
    } else {
      value.push_back(c);
    }
  }
  return std::string(trim_blanks(value));
}

// core.excludesFile as set in one git configuration text, if it is.
std::optional<std::string> excludes_file_setting(std::string_view text) {
  std::optional<std::string> setting;
  bool in_core = false;
  for_each_line(text, [&](std::string_view raw_line) {
    std::string_view line = trim_blanks(raw_line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    if (line.front() == '[') {
      const std::size_t end = line.find(']');
      // "[core \"sub\"]" is a subsection, not the core section itself
      in_core = end != std::string_view::npos && base::ascii_lower(trim_blanks(line.substr(1, end - 1))) == "core";
      line = end == std::string_view::npos ? std::string_view{} : trim_blanks(line.substr(end + 1));
      if (line.empty()) return;
    }
    if (!in_core) return;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    if (base::ascii_lower(trim_blanks(line.substr(0, equals))) != "excludesfile") return;
    setting = config_value(trim_blanks(line.substr(equals + 1)));
  });
  return setting;
}

fs::path expand_home(const std::string& value, const std::optional<fs::path>& home) {
  if (home && (value == "~" || value.starts_with("~/"))) {
    return *home / base::path_from_bytes(value.substr(value.size() > 1 ? 2 : 1));
  }
  return base::path_from_bytes(value);
}

}  // namespace

IgnoreRules parse_ignore_rules(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  IgnoreRules rules;
  for_each_line(text, [&](std::string_view line) {
    base::Result<std::optional<Glob>, std::string> glob = parse_glob(line);
    if (glob && *glob) rules.globs.push_back(std::move(**glob));
  });
  return rules;
}

std::optional<IgnoreRules> read_ignore_file(const fs::path& path) {
  // an ignore file that cannot be read hides nothing; the walk is not the
  // place to fail over it. Only regular files count, as for git: a FIFO would
  // hold the walk forever.
  const std::optional<std::string> text = base::read_regular_file(path, max_ignore_file_bytes);
  if (!text) return std::nullopt;
  IgnoreRules rules = parse_ignore_rules(*text);
  if (rules.globs.empty()) return std::nullopt;
  return rules;
}

IgnoreMatch match_ignore_rules(const IgnoreRules& rules, std::string_view path, bool is_dir) {
  for (auto glob = rules.globs.rbegin(); glob != rules.globs.rend(); ++glob) {
    if (glob_matches(*glob, path, is_dir)) return glob->negated ? IgnoreMatch::Whitelist : IgnoreMatch::Ignore;
  }
  return IgnoreMatch::None;
}

std::optional<fs::path> git_directory(const fs::path& dir) {
  const fs::path dot_git = dir / ".git";
  std::error_code error;
  const fs::file_status status = fs::status(dot_git, error);
  if (status.type() == fs::file_type::directory) return dot_git;
  if (status.type() != fs::file_type::regular) return std::nullopt;
  // a linked worktree or a submodule: ".git" is a file naming the real directory
  const std::optional<std::string> text = base::read_regular_file(dot_git, max_ignore_file_bytes);
  if (!text) return dot_git;
  std::optional<fs::path> target;
  for_each_line(*text, [&](std::string_view line) {
    if (!target && line.starts_with("gitdir:")) target = dir / base::path_from_bytes(std::string(trim_blanks(line.substr(7))));
  });
  return target ? *target : dot_git;
}

std::optional<fs::path> global_excludes_path() {
  const std::optional<fs::path> home = base::home_directory();
  const std::optional<std::string> xdg = base::environment_variable("XDG_CONFIG_HOME");
  std::optional<fs::path> xdg_git;
  if (xdg) {
    xdg_git = base::path_from_bytes(*xdg) / "git";
  } else if (home) {
    xdg_git = *home / ".config" / "git";
  }
  // git reads the XDG file first and ~/.gitconfig after it, so the latter wins
  std::optional<std::string> setting;
  std::vector<fs::path> configs;
  if (xdg_git) configs.push_back(*xdg_git / "config");
  if (home) configs.push_back(*home / ".gitconfig");
  for (const fs::path& config : configs) {
    const std::optional<std::string> text = base::read_regular_file(config, max_ignore_file_bytes);
    if (!text) continue;
    if (std::optional<std::string> found = excludes_file_setting(*text)) setting = std::move(found);
  }
  if (setting && !setting->empty()) return expand_home(*setting, home);
  if (xdg_git) return *xdg_git / "ignore";
  return std::nullopt;
}

}  // namespace tolvar::core
