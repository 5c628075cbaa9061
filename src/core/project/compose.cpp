#include "core/project/compose.h"

#include <array>
#include <string>
#include <utility>

#include "base/text_file.h"
#include "base/utf8.h"
#include "core/project/docker.h"
#include "core/project/heuristic_tags.h"
#include "base/adapters/yaml.h"

namespace tolvar::core {

namespace {

constexpr std::array<NameLabel, 21> service_image_tags = {{
    {"postgres", "service-postgres"},
    {"postgis", "service-postgres"},
    {"mysql", "service-mysql"},
    {"mariadb", "service-mariadb"},
    {"mongo", "service-mongodb"},
    {"mongodb", "service-mongodb"},
    {"redis", "service-redis"},
    {"memcached", "service-memcached"},
    {"rabbitmq", "service-rabbitmq"},
    {"kafka", "service-kafka"},
    {"zookeeper", "service-zookeeper"},
    {"elasticsearch", "service-elasticsearch"},
    {"opensearch", "service-opensearch"},
    {"cassandra", "service-cassandra"},
    {"clickhouse", "service-clickhouse"},
    {"minio", "service-minio"},
    {"nginx", "service-nginx"},
    {"traefik", "service-traefik"},
    {"vault", "service-vault"},
    {"grafana", "service-grafana"},
    {"prometheus", "service-prometheus"},
}};

bool is_string(const YamlNode* node) { return node != nullptr && node->kind == YamlKind::String; }

// The value of `key` in a mapping node; null when absent or not a mapping.
const YamlNode* lookup(const YamlNode* node, std::string_view key) {
  if (node == nullptr || node->kind != YamlKind::Mapping) return nullptr;
  for (const auto& [entry_key, value] : node->entries) {
    if (entry_key.kind == YamlKind::String && entry_key.text == key) return &value;
  }
  return nullptr;
}

// Text of a string, or the digits of a non-negative integer.
std::optional<std::string> yaml_scalar_text(const YamlNode& node) {
  if (node.kind == YamlKind::String) return node.text;
  if (node.kind == YamlKind::UnsignedInt) return std::to_string(node.unsigned_value);
  return std::nullopt;
}

std::vector<std::string> yaml_string_list(const YamlNode* node) {
  std::vector<std::string> list;
  if (node == nullptr) return list;
  if (node->kind == YamlKind::Sequence) {
    for (const YamlNode& item : node->items) {
      if (item.kind == YamlKind::String) list.push_back(item.text);
    }
  } else if (node->kind == YamlKind::Mapping) {
    for (const auto& [key, value] : node->entries) {
      if (key.kind == YamlKind::String) list.push_back(key.text);
    }
  }
  return list;
}

std::optional<std::string> compose_port_entry(const YamlNode& item) {
  if (item.kind == YamlKind::String) return item.text;
  if (item.kind == YamlKind::UnsignedInt) return std::to_string(item.unsigned_value);
  if (item.kind != YamlKind::Mapping) return std::nullopt;
  const YamlNode* published = lookup(&item, "published");
  const YamlNode* target = lookup(&item, "target");
  std::optional<std::string> published_text = published ? yaml_scalar_text(*published) : std::nullopt;
  std::optional<std::string> target_text = target ? yaml_scalar_text(*target) : std::nullopt;
  if (published_text && target_text) return *published_text + ":" + *target_text;
  if (published_text) return published_text;
  return target_text;
}

std::optional<std::string> compose_env_keys(const YamlNode& item) {
  if (item.kind != YamlKind::String) return std::nullopt;
  std::string name = item.text.substr(0, item.text.find('='));
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> compose_env_file_entry(const YamlNode& item) {
  if (item.kind == YamlKind::String) return item.text;
  const YamlNode* path = lookup(&item, "path");
  if (is_string(path)) return path->text;
  return std::nullopt;
}

std::optional<std::string> compose_volume_entry(const YamlNode& item) {
  if (item.kind == YamlKind::String) return item.text;
  const YamlNode* source = lookup(&item, "source");
  const YamlNode* target = lookup(&item, "target");
  if (!is_string(target)) return std::nullopt;
  if (is_string(source)) return source->text + ":" + target->text;
  return target->text;
}

// Applies `entry` to each item of a sequence, keeping what it gives.
template <typename Entry>
std::vector<std::string> sequence_texts(const YamlNode* node, Entry entry) {
  std::vector<std::string> texts;
  if (node == nullptr || node->kind != YamlKind::Sequence) return texts;
  for (const YamlNode& item : node->items) {
    if (std::optional<std::string> text = entry(item)) texts.push_back(std::move(*text));
  }
  return texts;
}

std::optional<std::string> service_command(const YamlNode* node) {
  if (node == nullptr) return std::nullopt;
  if (node->kind == YamlKind::String) return node->text;
  std::string text;
  if (node->kind == YamlKind::Sequence) {
    bool first = true;
    for (const YamlNode& item : node->items) {
      if (item.kind != YamlKind::String) continue;
      if (!first) text += ' ';
      text += item.text;
      first = false;
    }
  }
  return text;
}

std::vector<std::string> service_environment(const YamlNode* node) {
  if (node == nullptr) return {};
  if (node->kind == YamlKind::Mapping) {
    std::vector<std::string> names;
    for (const auto& [key, value] : node->entries) {
      if (key.kind == YamlKind::String) names.push_back(key.text);
    }
    return names;
  }
  return sequence_texts(node, compose_env_keys);
}

ComposeService read_service(std::string name, const YamlNode& service) {
  ComposeService record;
  record.name = std::move(name);
  if (service.kind != YamlKind::Mapping) return record;
  if (const YamlNode* image = lookup(&service, "image"); is_string(image)) record.image = image->text;
  const YamlNode* build = lookup(&service, "build");
  if (is_string(build)) {
    record.build = build->text;
  } else if (const YamlNode* context = lookup(build, "context"); is_string(context)) {
    record.build = context->text;
  }
  record.ports = sequence_texts(lookup(&service, "ports"), compose_port_entry);
  record.depends_on = yaml_string_list(lookup(&service, "depends_on"));
  record.command = service_command(lookup(&service, "command"));
  record.environment = service_environment(lookup(&service, "environment"));
  const YamlNode* env_file = lookup(&service, "env_file");
  if (is_string(env_file)) {
    record.env_file.push_back(env_file->text);
  } else {
    record.env_file = sequence_texts(env_file, compose_env_file_entry);
  }
  record.volumes = sequence_texts(lookup(&service, "volumes"), compose_volume_entry);
  record.networks = yaml_string_list(lookup(&service, "networks"));
  return record;
}

}  // namespace

std::optional<ContainerFile> parse_compose_file(const std::filesystem::path& path, std::string_view text) {
  Result<std::vector<YamlNode>> documents = parse_yaml_documents(text);
  if (!documents || documents->size() != 1) return std::nullopt;
  const YamlNode* services = lookup(&documents->front(), "services");
  if (services == nullptr || services->kind != YamlKind::Mapping) return std::nullopt;

  ContainerFile record;
  record.kind = ContainerKind::Compose;
  record.path = path;
  for (const auto& [key, value] : services->entries) {
    if (key.kind != YamlKind::String) continue;
    record.services.push_back(read_service(key.text, value));
  }
  if (record.services.empty()) return std::nullopt;
  for (const ComposeService& service : record.services) {
    if (!service.image) continue;
    if (std::optional<std::string_view> label = find_label(service_image_tags, image_base_name(*service.image))) {
      add_tag_once(record.tags, heuristic_tag(std::string(*label), "compose-service"));
    }
  }
  return record;
}

bool is_compose_file_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  return (lower.ends_with(".yml") || lower.ends_with(".yaml")) &&
         (lower.starts_with("docker-compose") || lower.starts_with("compose."));
}

std::optional<ContainerFile> read_compose_file(const std::filesystem::path& path) {
  Result<std::string> text = read_text(path);
  if (!text) return std::nullopt;
  return parse_compose_file(path, *text);
}

}  // namespace tolvar::core
