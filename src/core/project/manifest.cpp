/*
 * Reads package.json and composer.json into base::Manifest records, and sends each file the scan
 * finds, by its exact name, to the JSON, pyproject or Strapi reader. Both JSON kinds share one
 * path. read_json_manifest reads the text through base::read_text, and parse_json_manifest parses
 * it strictly. The parser takes the name and version, the dependency keys of the kind's sections
 * (each once, in first-seen order) and the script names. It then gives each dependency a label
 * from a fixed table and adds that label as a heuristic tag. Node names are matched exactly or by
 * scope prefix, while composer names are lower-cased first and tried against every exact row
 * before any prefix.
 */
#include "core/project/manifest.h"

#include <array>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/adapters/json_value.h"
#include "core/project/pyproject.h"
#include "core/project/strapi.h"
#include "core/project/heuristic_tags.h"
#include "base/text_file.h"
#include "base/utf8.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

// One label with the package names that imply it exactly and the scope prefixes that imply it; a
// row matches by either list.
struct NodeTagRow {
  std::string_view label;
  std::vector<std::string_view> exact;
  std::vector<std::string_view> prefixes;  // each ends with its "/"
};

// Built once on first call and shared after that; rows are tried in this order, so the first row
// that matches a name decides its label.
const std::vector<NodeTagRow>& node_tag_rows() {
  static const std::vector<NodeTagRow> rows = {
      {"framework-nextjs", {"next"}, {}},
      {"framework-react", {"react", "react-dom"}, {}},
      {"framework-vue", {"vue"}, {"@vue/"}},
      {"framework-angular", {}, {"@angular/"}},
      {"framework-express", {"express"}, {}},
      {"framework-fastify", {"fastify"}, {"@fastify/"}},
      {"framework-nestjs", {"@nestjs/core"}, {"@nestjs/"}},
      {"framework-svelte", {"svelte"}, {"@sveltejs/"}},
      {"framework-remix", {"remix"}, {"@remix-run/"}},
      {"framework-astro", {"astro"}, {}},
      {"styling-tailwind", {"tailwindcss"}, {}},
      {"i18n", {"i18next", "next-intl", "react-intl"}, {}},
      {"orm-prisma", {"prisma", "@prisma/client"}, {}},
      {"orm-typeorm", {"typeorm"}, {}},
      {"orm-drizzle", {"drizzle-orm"}, {}},
      {"orm-mongoose", {"mongoose"}, {}},
      {"framework-strapi", {"strapi", "@strapi/strapi"}, {"@strapi/"}},
  };
  return rows;
}

// Each row's exact names and then its prefixes are checked before the next row is tried,
// case-sensitively: "@sveltejs/kit" gets framework-svelte by its prefix, while "Express" matches
// no row.
std::optional<std::string_view> node_dependency_label(std::string_view name) {
  for (const NodeTagRow& row : node_tag_rows()) {
    for (std::string_view exact : row.exact) {
      if (name == exact) return row.label;
    }
    for (std::string_view prefix : row.prefixes) {
      if (name.starts_with(prefix)) return row.label;
    }
  }
  return std::nullopt;
}

// Compared with the lower-cased dependency name, so a row only matches when it is written in lower
// case.
constexpr std::array<NameLabel, 11> composer_exact_rows = {{
    {"laravel/framework", "framework-laravel"},
    {"symfony/framework-bundle", "framework-symfony"},
    {"slim/slim", "framework-slim"},
    {"laminas/laminas-mvc", "framework-laminas"},
    {"cakephp/cakephp", "framework-cakephp"},
    {"illuminate/database", "orm-eloquent"},
    {"doctrine/orm", "orm-doctrine"},
    {"twig/twig", "templating-twig"},
    {"guzzlehttp/guzzle", "http-guzzle"},
    {"phpunit/phpunit", "test-phpunit"},
    {"pestphp/pest", "test-pest"},
}};

// Prefixes, tried after every exact row, in this order.
constexpr std::array<NameLabel, 3> composer_prefix_rows = {{
    {"symfony/", "framework-symfony"},
    {"yiisoft/", "framework-yii"},
    {"drupal/", "framework-drupal"},
}};

// "Symfony/Console" lowers to "symfony/console", misses every exact row and gets framework-symfony
// from the "symfony/" prefix; "symfony/framework-bundle" hits its exact row first, with the same
// label.
std::optional<std::string_view> composer_dependency_label(std::string_view name) {
  // Composer package names are case-insensitive; the list keeps the spelling.
  const std::string lowered = base::ascii_lower(name);
  if (std::optional<std::string_view> label = find_label(composer_exact_rows, lowered)) return label;
  for (const NameLabel& row : composer_prefix_rows) {
    if (std::string_view(lowered).starts_with(row.name)) return row.label;
  }
  return std::nullopt;
}

// Platform requirements name the interpreter and its extensions, not packages.
bool is_platform_requirement(std::string_view key) { return key == "php" || key.starts_with("ext-"); }

// Picks the manifest kind, the dependency sections, the label table and the rule name that the
// shared JSON path uses.
enum class JsonManifest { Node, Composer };

// Keys of the given sections in order, each name once at its first place.
std::vector<std::string> section_keys(const nlohmann::json& top, std::initializer_list<std::string_view> sections,
                                      JsonManifest flavour) {
  std::vector<std::string> names;
  // Shared across sections: a package under both dependencies and devDependencies is listed once,
  // at the place of its first section.
  std::unordered_set<std::string> seen;
  for (std::string_view section : sections) {
    const nlohmann::json* object = base::find_member(top, section);
    // A missing section, or one that is not an object, adds nothing and does not fail the
    // manifest.
    if (object == nullptr || !object->is_object()) continue;
    for (const auto& [key, value] : object->items()) {
      // Dropped before the dedup check, so "php" and "ext-*" keys never become dependencies or
      // tags.
      if (flavour == JsonManifest::Composer && is_platform_requirement(key)) continue;
      if (seen.insert(key).second) names.push_back(key);
    }
  }
  return names;
}

// Only the key names are kept and the values are ignored; a null pointer or a non-object gives an
// empty list.
std::vector<std::string> object_keys(const nlohmann::json* object) {
  std::vector<std::string> keys;
  if (object == nullptr || !object->is_object()) return keys;
  for (const auto& [key, value] : object->items()) keys.push_back(key);
  return keys;
}

// A failed strict parse is the only case that returns none; sections that are absent just leave
// their lists empty.
std::optional<base::Manifest> parse_json_manifest(const fs::path& path, std::string_view text, JsonManifest flavour) {
  std::optional<nlohmann::json> top = base::parse_json_strict(text);
  if (!top) return std::nullopt;
  base::Manifest manifest;
  manifest.kind = flavour == JsonManifest::Node ? base::ManifestKind::NodePackage : base::ManifestKind::PhpComposer;
  manifest.path = path;
  manifest.name = base::string_member(*top, "name");
  manifest.version = base::string_member(*top, "version");
  manifest.dependencies = flavour == JsonManifest::Node
                              ? section_keys(*top, {"dependencies", "devDependencies", "peerDependencies"}, flavour)
                              : section_keys(*top, {"require", "require-dev"}, flavour);
  manifest.scripts = object_keys(base::find_member(*top, "scripts"));
  // The rule name stored with each tag records which kind of manifest produced it.
  const std::string_view rule = flavour == JsonManifest::Node ? "package-json-dependency" : "composer-dependency";
  for (const std::string& name : manifest.dependencies) {
    // An empty key is valid JSON but names no package, so it gets no label.
    if (name.empty()) continue;
    std::optional<std::string_view> label =
        flavour == JsonManifest::Node ? node_dependency_label(name) : composer_dependency_label(name);
    // Several dependencies can map to one label (react and react-dom both give framework-react);
    // each of them goes through add_tag_once.
    if (label) base::add_tag_once(manifest.framework_tags, base::heuristic_tag(std::string(*label), std::string(rule)));
  }
  return manifest;
}

// A file that cannot be read returns none, just as a parse failure does, so callers cannot tell
// the two apart.
std::optional<base::Manifest> read_json_manifest(const base::Directory* directory, const fs::path& path,
                                                 JsonManifest flavour) {
  base::Result<std::string> text = base::read_text(directory, path);
  if (!text) return std::nullopt;
  return parse_json_manifest(path, *text, flavour);
}

}  // namespace

std::optional<base::Manifest> parse_package_json(const fs::path& path, std::string_view text) {
  return parse_json_manifest(path, text, JsonManifest::Node);
}

std::optional<base::Manifest> parse_composer_json(const fs::path& path, std::string_view text) {
  return parse_json_manifest(path, text, JsonManifest::Composer);
}

std::optional<base::Manifest> read_package_json(const base::Directory* directory, const fs::path& path) {
  return read_json_manifest(directory, path, JsonManifest::Node);
}

std::optional<base::Manifest> read_composer_json(const base::Directory* directory, const fs::path& path) {
  return read_json_manifest(directory, path, JsonManifest::Composer);
}

// Matching is on the file name alone, byte for byte, and any other name adds nothing; each
// reader's failure is dropped without an error record.
void add_manifest_file(base::ScanResult& result, const base::Directory* directory, const fs::path& path,
                       std::string_view name) {
  // Only exact names count: "Package.json" or "package.json.bak" are not manifests.
  if (name == "package.json") {
    if (std::optional<base::Manifest> manifest = read_package_json(directory, path)) {
      result.manifests.push_back(std::move(*manifest));
    }
  } else if (name == "pyproject.toml") {
    if (std::optional<base::Manifest> manifest = read_pyproject(directory, path)) {
      result.manifests.push_back(std::move(*manifest));
    }
  } else if (name == "composer.json") {
    if (std::optional<base::Manifest> manifest = read_composer_json(directory, path)) {
      result.manifests.push_back(std::move(*manifest));
    }
  } else if (name == "schema.json") {
    if (std::optional<base::StrapiSchema> schema = read_strapi_schema(directory, path)) {
      result.strapi_schemas.push_back(std::move(*schema));
    }
  }
}

}  // namespace tolvar::core
