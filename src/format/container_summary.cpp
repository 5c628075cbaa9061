/*
 * Condenses a scan's container files into summary lines and renders them as a Markdown list.
 * container_summary splits the files into Dockerfiles and the rest, which it handles as compose
 * files, then appends the Dockerfile lines before the compose lines to one vector. Values from all
 * files of a kind are gathered into std::set, so each appears once and in sorted order, while
 * compose service names keep file order. container_list prefixes each top-level line with "- " and
 * passes indented lines through.
 */
#include "format/container_summary.h"

#include <set>
#include <string_view>

#include "format/join.h"
#include "format/one_line.h"

namespace tolvar::format {

namespace {

using TextSet = std::set<std::string>;

void push_set_line(std::vector<std::string>& lines, std::string_view label, const TextSet& items) {
  // An empty set adds no line at all, so no label appears without values.
  if (items.empty()) return;
  lines.push_back(std::string(label) + ": " + join(items, ", "));
}

// Unlike push_set_line, the label carries its own ": " and the caller picks the separator, such as
// " | " for commands.
void push_joined_line(std::vector<std::string>& lines, std::string_view label, const TextSet& items,
                      std::string_view separator) {
  if (items.empty()) return;
  lines.push_back(std::string(label) + join(items, separator));
}

void insert_all(TextSet& set, const std::vector<std::string>& items) { set.insert(items.begin(), items.end()); }

void insert_present(TextSet& set, const std::optional<std::string>& item) {
  if (item) set.insert(*item);
}

void add_dockerfile_lines(const std::vector<const base::ContainerFile*>& dockerfiles,
                          std::vector<std::string>& lines) {
  TextSet images, entrypoints, commands, users, build_args, env_keys, volumes, ports;
  bool multi_stage = false;
  for (const base::ContainerFile* file : dockerfiles) {
    for (const base::DockerStage& stage : file->stages) images.insert(stage.base_image);
    // Only a single file with two or more stages counts; single-stage files spread over several
    // Dockerfiles do not.
    if (file->stages.size() >= 2) multi_stage = true;
    insert_present(entrypoints, file->entrypoint);
    insert_present(commands, file->cmd);
    insert_present(users, file->user);
    insert_all(build_args, file->build_args);
    insert_all(env_keys, file->env_keys);
    insert_all(volumes, file->volumes);
    insert_all(ports, file->exposed_ports);
  }
  // Always pushed, so the summary is never empty; for example two Dockerfiles, one of three
  // stages, give "2 Dockerfile(s); multi-stage build".
  std::string count = std::to_string(dockerfiles.size()) + " Dockerfile(s)";
  if (multi_stage) count += "; multi-stage build";
  lines.push_back(count);
  push_set_line(lines, "Base images", images);
  push_joined_line(lines, "Entrypoint: ", entrypoints, " | ");
  push_joined_line(lines, "Default command: ", commands, " | ");
  push_joined_line(lines, "Runs as user: ", users, ", ");
  push_set_line(lines, "Build args", build_args);
  push_set_line(lines, "Env vars", env_keys);
  push_set_line(lines, "Declared volumes", volumes);
  push_set_line(lines, "Exposed ports", ports);
}

// The settings of one service worth reading, or nothing when it has only an
// image, a build, ports or dependencies.
std::string service_parts(const base::ComposeService& service) {
  // Parts come in the order command, env, env_file, volumes, networks, with empty lists skipped; a
  // command "npm start" and environment ["A=1"] give "command `npm start`; env A=1".
  std::vector<std::string> parts;
  if (service.command) parts.push_back("command `" + *service.command + "`");
  const auto add_list = [&parts](std::string_view name, const std::vector<std::string>& items) {
    if (!items.empty()) parts.push_back(std::string(name) + " " + join(items, ", "));
  };
  add_list("env", service.environment);
  add_list("env_file", service.env_file);
  add_list("volumes", service.volumes);
  add_list("networks", service.networks);
  return join(parts, "; ");
}

void add_compose_lines(const std::vector<const base::ContainerFile*>& compose_files,
                       std::vector<std::string>& lines) {
  constexpr std::string_view service_prefix = "service-";
  TextSet backing;
  std::vector<std::string> names;
  for (const base::ContainerFile* file : compose_files) {
    for (const base::Tag& tag : file->tags) {
      // Backing services come from the compose files' tags labelled "service-...", with the prefix
      // removed: "service-redis" becomes "redis".
      if (tag.label.starts_with(service_prefix)) backing.insert(tag.label.substr(service_prefix.size()));
    }
    for (const base::ComposeService& service : file->services) names.push_back(service.name);
  }
  // Pushed even with no services, as "Docker Compose: 0 service(s) ()"; a name repeated across
  // files is counted and listed each time.
  lines.push_back("Docker Compose: " + std::to_string(names.size()) + " service(s) (" + join(names, ", ") + ")");
  for (const base::ContainerFile* file : compose_files) {
    for (const base::ComposeService& service : file->services) {
      const std::string parts = service_parts(service);
      // The two leading spaces mark a sub-item, which container_list leaves without a "- ".
      if (!parts.empty()) lines.push_back("  - " + service.name + ": " + parts);
    }
  }
  push_joined_line(lines, "Backing services: ", backing, ", ");
}

}  // namespace

std::optional<ContainerSummary> container_summary(const std::vector<base::ContainerFile>& files) {
  if (files.empty()) return std::nullopt;
  std::vector<const base::ContainerFile*> dockerfiles;
  std::vector<const base::ContainerFile*> compose_files;
  // Any kind other than Dockerfile is handled as a compose file.
  for (const base::ContainerFile& file : files) {
    (file.kind == base::ContainerKind::Dockerfile ? dockerfiles : compose_files).push_back(&file);
  }
  ContainerSummary summary;
  if (!dockerfiles.empty()) summary.kinds = "Docker";
  // Gives "Docker", "Docker Compose" or "Docker + Docker Compose"; at least one applies, since
  // files is not empty here.
  if (!compose_files.empty()) summary.kinds += summary.kinds.empty() ? "Docker Compose" : " + Docker Compose";
  if (!dockerfiles.empty()) add_dockerfile_lines(dockerfiles, summary.lines);
  if (!compose_files.empty()) add_compose_lines(compose_files, summary.lines);
  return summary;
}

std::string container_list(const ContainerSummary& summary) {
  std::string text;
  for (const std::string& line : summary.lines) {
    if (!line.starts_with(' ')) text += "- ";
    append_line(text, line);
  }
  return text;
}

}  // namespace tolvar::format
