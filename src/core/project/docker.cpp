/*
 * Reads Dockerfiles into ContainerFile records and chooses the reader for a file by its name.
 * parse_dockerfile joins continued lines with dockerfile_logical_lines and hands each logical line
 * to read_instruction. That function dispatches on the upper-cased keyword and fills a
 * DockerfileReading, whose sets keep the port, variable, argument and volume lists free of
 * repeats; the stages' base images then give the tags. add_container_file is the entry for a walk:
 * it sends Dockerfile names to read_dockerfile and compose names to read_compose_file, and appends
 * a record only when one was produced.
 */
#include "core/project/docker.h"

#include <array>
#include <unordered_set>
#include <utility>

#include "base/adapters/json_value.h"
#include "core/project/compose.h"
#include "core/project/heuristic_tags.h"
#include "base/text_file.h"
#include "base/utf8.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// Looked up by image_base_name, so "org/dotnet/sdk:tag" is matched as "sdk" and gives base-dotnet.
constexpr std::array<NameLabel, 24> base_image_tags = {{
    {"go", "base-go"},           {"golang", "base-go"},
    {"php", "base-php"},         {"php-fpm", "base-php"},
    {"php-apache", "base-php"},  {"sdk", "base-dotnet"},
    {"dotnet", "base-dotnet"},   {"aspnet", "base-dotnet"},
    {"node", "base-node"},       {"python", "base-python"},
    {"rust", "base-rust"},       {"ruby", "base-ruby"},
    {"openjdk", "base-java"},    {"temurin", "base-java"},
    {"eclipse-temurin", "base-java"}, {"amazoncorretto", "base-java"},
    {"nginx", "base-nginx"},     {"httpd", "base-apache"},
    {"caddy", "base-caddy"},     {"alpine", "base-alpine"},
    {"debian", "base-debian"},   {"ubuntu", "base-ubuntu"},
    {"busybox", "base-busybox"}, {"scratch", "base-scratch"},
}};

// The string elements of `text` when it is exactly one JSON array.
std::optional<std::vector<std::string>> json_string_array(std::string_view text) {
  const std::optional<nlohmann::json> value = base::parse_json_strict(text);
  // Invalid JSON or anything but an array gives none, so the caller falls back to splitting words;
  // an array keeps only its string elements, in order.
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const nlohmann::json& element : *value) {
    if (element.is_string()) strings.push_back(element.get<std::string>());
  }
  return strings;
}

// The record being read, with a set beside each list that keeps its texts
// once: a Dockerfile may list hundreds of thousands of ports or variables,
// and a search of the list per item would take minutes.
struct DockerfileReading {
  base::ContainerFile record;
  std::unordered_set<std::string> exposed_ports;
  std::unordered_set<std::string> env_keys;
  std::unordered_set<std::string> build_args;
  std::unordered_set<std::string> volumes;
};

// Appends `text` to `list` unless it is empty or already in `seen`.
void push_unique(std::vector<std::string>& list, std::unordered_set<std::string>& seen, std::string text) {
  // The set's insert decides, so a second "80" is rejected in constant expected time instead of by
  // a scan of the list.
  if (text.empty() || !seen.insert(text).second) return;
  list.push_back(std::move(text));
}

void read_from(std::string_view argument, base::ContainerFile& record) {
  std::vector<std::string_view> words = base::split_white_space(argument);
  std::size_t i = 0;
  while (i < words.size() && words[i].starts_with("--")) ++i;
  if (i == words.size()) return;
  base::DockerStage stage;
  stage.base_image = std::string(words[i]);
  // AS is matched in any case and needs a word after it: "node AS build" names the stage "build",
  // while "node AS" leaves it unnamed.
  if (i + 2 < words.size() && base::ascii_lower(words[i + 1]) == "as") stage.name = std::string(words[i + 2]);
  record.stages.push_back(std::move(stage));
}

void read_env(std::string_view argument, DockerfileReading& reading) {
  std::vector<std::string>& keys = reading.record.env_keys;
  // Any '=' means the KEY=value form, possibly with several pairs; otherwise it is the "KEY value"
  // form, whose first word is the key.
  if (argument.find('=') != std::string_view::npos) {
    for (std::string& key : dockerfile_env_keys(argument)) push_unique(keys, reading.env_keys, std::move(key));
    return;
  }
  const std::vector<std::string_view> words = base::split_white_space(argument);
  if (!words.empty()) push_unique(keys, reading.env_keys, std::string(words.front()));
}

void read_arg(std::string_view argument, DockerfileReading& reading) {
  // The name ends at '=' or a space: "VERSION=1.0" gives "VERSION"; with neither, the whole
  // argument is the name; an empty name is dropped by push_unique.
  const std::size_t end = argument.find_first_of("= ");
  push_unique(reading.record.build_args, reading.build_args, std::string(base::trim_white_space(argument.substr(0, end))));
}

void read_instruction(std::string_view line, DockerfileReading& reading) {
  base::ContainerFile& record = reading.record;
  const std::string_view trimmed = base::trim_white_space(line);
  const base::WhiteSpaceMatch space = base::find_white_space(trimmed);
  // A keyword with no argument, such as a lone "FROM", is ignored.
  if (space.offset == std::string_view::npos) return;
  const std::string keyword = base::ascii_upper(trimmed.substr(0, space.offset));
  // Keywords are case-insensitive, so "from node" is read as FROM.
  const std::string_view argument = base::trim_white_space(trimmed.substr(space.offset + space.length));
  if (keyword == "FROM") {
    read_from(argument, record);
  } else if (keyword == "EXPOSE") {
    for (std::string_view port : base::split_white_space(argument)) {
      push_unique(record.exposed_ports, reading.exposed_ports, std::string(port));
    }
  } else if (keyword == "ENV") {
    read_env(argument, reading);
  } else if (keyword == "ARG") {
    read_arg(argument, reading);
  } else if (keyword == "VOLUME") {
    for (std::string& volume : parse_exec_form(argument)) {
      push_unique(record.volumes, reading.volumes, std::move(volume));
    }
  } else if (keyword == "WORKDIR") {
    // Later WORKDIR, USER, ENTRYPOINT and CMD lines overwrite earlier ones, so the last in the
    // file wins across all stages.
    record.workdir = std::string(argument);
  } else if (keyword == "USER") {
    record.user = std::string(argument);
  } else if (keyword == "ENTRYPOINT") {
    record.entrypoint = exec_or_shell_text(argument);
  } else if (keyword == "CMD") {
    record.cmd = exec_or_shell_text(argument);
  }
}

}  // namespace

bool is_dockerfile_name(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  // Documentation suffixes are ruled out first, so "Dockerfile.md" is not taken even though it
  // starts with "dockerfile.".
  if (lower.ends_with(".md") || lower.ends_with(".markdown") || lower.ends_with(".txt")) return false;
  return lower == "dockerfile" || lower == "containerfile" || lower.starts_with("dockerfile.") ||
         lower.ends_with(".dockerfile");
}

std::vector<std::string> dockerfile_logical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string pending;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A carriage return before a line feed is dropped, so CRLF files read like LF files.
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    start = next;

    const std::string_view t = base::trim_white_space_end(line);
    if (t.empty()) {
      // a blank line ends a continuation
      if (!pending.empty()) lines.push_back(std::exchange(pending, {}));
      continue;
    }
    // Comments are dropped only outside a continuation; a '#' line inside one is kept as text.
    if (pending.empty() && base::trim_white_space_start(t).starts_with('#')) continue;
    if (t.back() == '\\') {
      // The backslash and the spaces before it go, and one space joins the pieces: "RUN a \" then
      // "  && b" gives "RUN a   && b".
      pending += base::trim_white_space_end(t.substr(0, t.size() - 1));
      pending += ' ';
      continue;
    }
    pending += t;
    lines.push_back(std::exchange(pending, {}));
  }
  // A file that ends inside a continuation still yields its pending text.
  if (!base::trim_white_space(pending).empty()) lines.push_back(std::move(pending));
  return lines;
}

std::vector<std::string> parse_exec_form(std::string_view argument) {
  const std::string_view trimmed = base::trim_white_space(argument);
  // The JSON exec form ["a", "b"] gives its strings; a malformed bracket form falls back to
  // whitespace words.
  if (trimmed.starts_with('[')) {
    if (std::optional<std::vector<std::string>> elements = json_string_array(trimmed)) return *elements;
  }
  std::vector<std::string> words;
  for (std::string_view word : base::split_white_space(trimmed)) words.emplace_back(word);
  return words;
}

std::string exec_or_shell_text(std::string_view argument) {
  const std::vector<std::string> parts = parse_exec_form(argument);
  // An argument that splits to nothing, such as "[]", is returned as given.
  if (parts.empty()) return std::string(argument);
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

std::vector<std::string> dockerfile_env_keys(std::string_view argument) {
  std::vector<std::string> keys;
  for (std::string_view word : base::split_white_space(argument)) {
    const std::size_t equals = word.find('=');
    // Only words with a non-empty name before '=' count: "A=1 B=2" gives A and B, while "=x" and
    // bare words are skipped.
    if (equals != std::string_view::npos && equals > 0) keys.emplace_back(word.substr(0, equals));
  }
  return keys;
}

std::string image_base_name(std::string_view reference) {
  // The digest is cut first so its colon is not taken for the tag, then the path, then the tag:
  // "org/Node:tag@digest" gives "node".
  std::string_view name = reference.substr(0, reference.find('@'));
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  name = name.substr(0, name.find(':'));
  return base::ascii_lower(name);
}

std::optional<base::ContainerFile> parse_dockerfile(const fs::path& path, std::string_view text) {
  DockerfileReading reading;
  for (const std::string& line : dockerfile_logical_lines(text)) read_instruction(line, reading);
  base::ContainerFile record = std::move(reading.record);
  record.kind = base::ContainerKind::Dockerfile;
  record.path = path;
  // Text with no FROM line is not a Dockerfile and gives none.
  if (record.stages.empty()) return std::nullopt;
  for (const base::DockerStage& stage : record.stages) {
    // Any image containing "distroless" is tagged base-distroless without the table lookup.
    if (stage.base_image.find("distroless") != std::string::npos) {
      base::add_tag_once(record.tags, base::heuristic_tag("base-distroless", "dockerfile-from"));
    } else if (std::optional<std::string_view> label =
                   find_label(base_image_tags, image_base_name(stage.base_image))) {
      base::add_tag_once(record.tags, base::heuristic_tag(std::string(*label), "dockerfile-from"));
    }
  }
  // Two or more FROM lines mark a multi-stage build.
  if (record.stages.size() >= 2) base::add_tag_once(record.tags, base::heuristic_tag("docker-multi-stage", "dockerfile-stages"));
  return record;
}

std::optional<base::ContainerFile> read_dockerfile(const base::Directory* directory, const fs::path& path) {
  base::Result<std::string> text = base::read_text(directory, path);
  if (!text) return std::nullopt;
  return parse_dockerfile(path, *text);
}

void add_container_file(base::ScanResult& result, const base::Directory* directory, const fs::path& path,
                        std::string_view name) {
  std::optional<base::ContainerFile> record;
  // Dockerfile names are tested first; a name matching neither reader adds nothing.
  if (is_dockerfile_name(name)) {
    record = read_dockerfile(directory, path);
  } else if (is_compose_file_name(name)) {
    record = read_compose_file(directory, path);
  }
  if (record) result.docker.push_back(std::move(*record));
}

}  // namespace tolvar::core
