/*
 * Reads a compose file's YAML into a ContainerFile of kind Compose. parse_compose_file requires
 * exactly one document with a mapping under services, turns each string-keyed service into a
 * ComposeService through read_service, and tags the file from each service's image base name with
 * service_image_tags. Each helper accepts the shapes compose allows for one field, such as a
 * string, a sequence, a mapping, or short and long entry forms, and drops entries of any other
 * shape. So an unexpected node never fails the read; it only leaves its field empty or shorter.
 */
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

// Matched against image_base_name of each service image, so "org/postgres:tag" and "postgres" both
// give service-postgres; several names share one label.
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

bool is_string(const base::YamlNode* node) { return node != nullptr && node->kind == base::YamlKind::String; }

// The value of `key` in a mapping node; null when absent or not a mapping.
const base::YamlNode* lookup(const base::YamlNode* node, std::string_view key) {
  if (node == nullptr || node->kind != base::YamlKind::Mapping) return nullptr;
  // Entries are searched in order, so with a repeated key the first one wins.
  for (const auto& [entry_key, value] : node->entries) {
    if (entry_key.kind == base::YamlKind::String && entry_key.text == key) return &value;
  }
  return nullptr;
}

// Text of a string, or the digits of a non-negative integer.
std::optional<std::string> yaml_scalar_text(const base::YamlNode& node) {
  if (node.kind == base::YamlKind::String) return node.text;
  // An integer such as 8080 becomes "8080"; any other kind, such as a boolean, gives none.
  if (node.kind == base::YamlKind::UnsignedInt) return std::to_string(node.unsigned_value);
  return std::nullopt;
}

// Accepts the list form and the mapping form, whose keys are the names, so depends_on: [db] and
// depends_on: {db: {...}} both give ["db"]; non-string items are dropped.
std::vector<std::string> yaml_string_list(const base::YamlNode* node) {
  std::vector<std::string> list;
  if (node == nullptr) return list;
  if (node->kind == base::YamlKind::Sequence) {
    for (const base::YamlNode& item : node->items) {
      if (item.kind == base::YamlKind::String) list.push_back(item.text);
    }
  } else if (node->kind == base::YamlKind::Mapping) {
    for (const auto& [key, value] : node->entries) {
      if (key.kind == base::YamlKind::String) list.push_back(key.text);
    }
  }
  return list;
}

// The short form is kept as written, a bare integer 80 gives "80", and the long form joins
// published and target as "8080:80" or gives whichever of the two is present.
std::optional<std::string> compose_port_entry(const base::YamlNode& item) {
  if (item.kind == base::YamlKind::String) return item.text;
  if (item.kind == base::YamlKind::UnsignedInt) return std::to_string(item.unsigned_value);
  if (item.kind != base::YamlKind::Mapping) return std::nullopt;
  const base::YamlNode* published = lookup(&item, "published");
  const base::YamlNode* target = lookup(&item, "target");
  std::optional<std::string> published_text = published ? yaml_scalar_text(*published) : std::nullopt;
  std::optional<std::string> target_text = target ? yaml_scalar_text(*target) : std::nullopt;
  if (published_text && target_text) return *published_text + ":" + *target_text;
  if (published_text) return published_text;
  return target_text;
}

std::optional<std::string> compose_env_keys(const base::YamlNode& item) {
  if (item.kind != base::YamlKind::String) return std::nullopt;
  // Keeps the name before '=': "PORT=80" gives "PORT", "DEBUG" without '=' gives itself, and "=x"
  // gives none.
  std::string name = item.text.substr(0, item.text.find('='));
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<std::string> compose_env_file_entry(const base::YamlNode& item) {
  if (item.kind == base::YamlKind::String) return item.text;
  // lookup gives null for anything but a mapping, so a number or nested list here gives none.
  const base::YamlNode* path = lookup(&item, "path");
  if (is_string(path)) return path->text;
  return std::nullopt;
}

std::optional<std::string> compose_volume_entry(const base::YamlNode& item) {
  // The short form is kept whole; the long form gives "source:target", or the target alone, and
  // none without a string target.
  if (item.kind == base::YamlKind::String) return item.text;
  const base::YamlNode* source = lookup(&item, "source");
  const base::YamlNode* target = lookup(&item, "target");
  if (!is_string(target)) return std::nullopt;
  if (is_string(source)) return source->text + ":" + target->text;
  return target->text;
}

// Applies `entry` to each item of a sequence, keeping what it gives.
template <typename Entry>
std::vector<std::string> sequence_texts(const base::YamlNode* node, Entry entry) {
  std::vector<std::string> texts;
  // Only sequences are walked; a lone scalar or a mapping gives an empty list.
  if (node == nullptr || node->kind != base::YamlKind::Sequence) return texts;
  for (const base::YamlNode& item : node->items) {
    if (std::optional<std::string> text = entry(item)) texts.push_back(std::move(*text));
  }
  return texts;
}

std::optional<std::string> service_command(const base::YamlNode* node) {
  if (node == nullptr) return std::nullopt;
  if (node->kind == base::YamlKind::String) return node->text;
  // The list form is joined with single spaces, skipping non-strings, so ["npm", "start"] gives
  // "npm start"; a mapping or number gives an empty string, not none.
  std::string text;
  if (node->kind == base::YamlKind::Sequence) {
    bool first = true;
    for (const base::YamlNode& item : node->items) {
      if (item.kind != base::YamlKind::String) continue;
      if (!first) text += ' ';
      text += item.text;
      first = false;
    }
  }
  return text;
}

std::vector<std::string> service_environment(const base::YamlNode* node) {
  if (node == nullptr) return {};
  // The mapping form gives its keys and the list form goes through compose_env_keys, so both KEY:
  // v and - KEY=v give KEY.
  if (node->kind == base::YamlKind::Mapping) {
    std::vector<std::string> names;
    for (const auto& [key, value] : node->entries) {
      if (key.kind == base::YamlKind::String) names.push_back(key.text);
    }
    return names;
  }
  return sequence_texts(node, compose_env_keys);
}

base::ComposeService read_service(std::string name, const base::YamlNode& service) {
  base::ComposeService record;
  record.name = std::move(name);
  // A service that is not a mapping, such as a null entry, still yields a record holding only its
  // name.
  if (service.kind != base::YamlKind::Mapping) return record;
  if (const base::YamlNode* image = lookup(&service, "image"); is_string(image)) record.image = image->text;
  const base::YamlNode* build = lookup(&service, "build");
  if (is_string(build)) {
    record.build = build->text;
  } else if (const base::YamlNode* context = lookup(build, "context"); is_string(context)) {
    record.build = context->text;
  }
  record.ports = sequence_texts(lookup(&service, "ports"), compose_port_entry);
  record.depends_on = yaml_string_list(lookup(&service, "depends_on"));
  record.command = service_command(lookup(&service, "command"));
  record.environment = service_environment(lookup(&service, "environment"));
  const base::YamlNode* env_file = lookup(&service, "env_file");
  // env_file may be one string, or a list of strings and {path: ...} entries.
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

std::optional<base::ContainerFile> parse_compose_file(const std::filesystem::path& path, std::string_view text) {
  base::Result<std::vector<base::YamlNode>> documents = base::parse_yaml_documents(text);
  // Parse failures, empty input and streams of several documents are all rejected here.
  if (!documents || documents->size() != 1) return std::nullopt;
  const base::YamlNode* services = lookup(&documents->front(), "services");
  if (services == nullptr || services->kind != base::YamlKind::Mapping) return std::nullopt;

  base::ContainerFile record;
  record.kind = base::ContainerKind::Compose;
  record.path = path;
  for (const auto& [key, value] : services->entries) {
    // Non-string service keys are skipped; the rest keep the order of the mapping.
    if (key.kind != base::YamlKind::String) continue;
    record.services.push_back(read_service(key.text, value));
  }
  // A services mapping with no string-keyed entry gives no record.
  if (record.services.empty()) return std::nullopt;
  for (const base::ComposeService& service : record.services) {
    // Only services with an image are tagged; one with only build adds no tag.
    if (!service.image) continue;
    if (std::optional<std::string_view> label = find_label(service_image_tags, image_base_name(*service.image))) {
      base::add_tag_once(record.tags, base::heuristic_tag(std::string(*label), "compose-service"));
    }
  }
  return record;
}

bool is_compose_file_name(std::string_view name) {
  const std::string lower = base::ascii_lower(name);
  // Both tests must hold: "docker-compose.prod.yml" and "Compose.YAML" match, while "compose.json"
  // and "my-compose.yml" do not.
  return (lower.ends_with(".yml") || lower.ends_with(".yaml")) &&
         (lower.starts_with("docker-compose") || lower.starts_with("compose."));
}

std::optional<base::ContainerFile> read_compose_file(const base::Directory* directory,
                                                     const std::filesystem::path& path) {
  base::Result<std::string> text = base::read_text(directory, path);
  // A read failure gives none, the same as text that does not parse.
  if (!text) return std::nullopt;
  return parse_compose_file(path, *text);
}

}  // namespace tolvar::core
