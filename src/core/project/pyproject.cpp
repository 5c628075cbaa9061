/*
 * Reads pyproject.toml into a python-project Manifest by merging the standard "project" table with
 * Poetry's "tool.poetry" table, either of which may be absent. Name and version come from
 * whichever table holds the key first. Dependencies and scripts are gathered through UniqueNames,
 * so each appears once, with project entries ahead of Poetry's. Framework tags are then derived
 * from the final dependency list by looking up each name, ASCII-lower-cased, in a fixed table.
 * read_pyproject only adds the file read in front of parse_pyproject.
 */
#include "core/project/pyproject.h"

#include <array>
#include <unordered_set>
#include <vector>

#include "base/adapters/toml_value.h"
#include "core/project/heuristic_tags.h"
#include "base/text_file.h"
#include "base/utf8.h"

namespace tolvar::core {

namespace {

// Looked up exactly after lower-casing, so "Django" gives framework-django, while a spelling such
// as "django_rest_framework" matches no row.
constexpr std::array<NameLabel, 17> python_tag_rows = {{
    {"django", "framework-django"},
    {"djangorestframework", "framework-drf"},
    {"fastapi", "framework-fastapi"},
    {"flask", "framework-flask"},
    {"starlette", "framework-starlette"},
    {"litestar", "framework-litestar"},
    {"tornado", "framework-tornado"},
    {"pyramid", "framework-pyramid"},
    {"sanic", "framework-sanic"},
    {"sqlalchemy", "orm-sqlalchemy"},
    {"tortoise-orm", "orm-tortoise"},
    {"peewee", "orm-peewee"},
    {"alembic", "orm-alembic-migrations"},
    {"pydantic", "validation-pydantic"},
    {"celery", "task-queue-celery"},
    {"rq", "task-queue-rq"},
    {"pytest", "test-pytest"},
}};

// A list that keeps each text once, at its first place.
struct UniqueNames {
  // Keeps first-seen order; `seen` answers membership.
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;

  void add(std::string name) {
    // The name is copied into the set before it is moved into the vector; moving it first would
    // store an emptied string in the set.
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
};

// The project table decides when it has the key at all, even with a value of
// the wrong kind; only a missing key falls back to Poetry's table.
std::optional<std::string> text_field(const toml::table* project, const toml::table* poetry, std::string_view key) {
  // If project.version is an integer, the result is none even when Poetry's table has a string
  // version.
  for (const toml::table* table : {project, poetry}) {
    if (table == nullptr) continue;
    const toml::node* node = table->get(key);
    if (node == nullptr) continue;
    if (const toml::value<std::string>* text = node->as_string()) return text->get();
    return std::nullopt;
  }
  return std::nullopt;
}

// A missing or non-array node adds nothing, and non-string elements are skipped; a string that
// starts with a space or "[" yields an empty name and is dropped.
void add_requirements(const toml::node* node, UniqueNames& dependencies) {
  const toml::array* requirements = node != nullptr ? node->as_array() : nullptr;
  if (requirements == nullptr) return;
  for (const toml::node& element : *requirements) {
    const toml::value<std::string>* text = element.as_string();
    if (text == nullptr) continue;
    std::string name = requirement_name(text->get());
    if (!name.empty()) dependencies.add(std::move(name));
  }
}

// Order: project dependencies, then each optional-dependencies group in table order, then Poetry's
// keys. Poetry keys are package names already, so they skip requirement_name.
std::vector<std::string> dependency_names(const toml::table* project, const toml::table* poetry) {
  UniqueNames dependencies;
  if (project != nullptr) {
    add_requirements(project->get("dependencies"), dependencies);
    if (const toml::table* groups = project->get_as<toml::table>("optional-dependencies")) {
      for (const auto& [group, requirements] : *groups) add_requirements(&requirements, dependencies);
    }
  }
  if (poetry != nullptr) {
    if (const toml::table* table = poetry->get_as<toml::table>("dependencies")) {
      // "python" is the interpreter constraint, not a package.
      for (const auto& [key, value] : *table) {
        // Only the exact key "python" is filtered out; "Python" would be kept as a package.
        if (key.str() != "python") dependencies.add(std::string(key.str()));
      }
    }
  }
  return std::move(dependencies.names);
}

// A script named in both tables is listed once, at its place in the project table.
std::vector<std::string> script_names(const toml::table* project, const toml::table* poetry) {
  UniqueNames scripts;
  for (const toml::table* table : {project, poetry}) {
    if (table == nullptr) continue;
    if (const toml::table* entries = table->get_as<toml::table>("scripts")) {
      for (const auto& [key, value] : *entries) scripts.add(std::string(key.str()));
    }
  }
  return std::move(scripts.names);
}

// Lower-casing is used only for the lookup; the manifest keeps each name as it was written.
std::vector<base::Tag> python_framework_tags(const std::vector<std::string>& dependencies) {
  std::vector<base::Tag> tags;
  for (const std::string& name : dependencies) {
    if (name.empty()) continue;
    if (std::optional<std::string_view> label = find_label(python_tag_rows, base::ascii_lower(name))) {
      base::add_tag_once(tags, base::heuristic_tag(std::string(*label), "pyproject-dependency"));
    }
  }
  return tags;
}

// ASCII only: any other byte, such as "[", ">", ";", a space or a non-ASCII byte, ends the name.
bool is_requirement_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

// For "requests[socks]>=2" the loop stops at "[" at index 8 and returns "requests"; the name is
// not normalized in any other way.
std::string requirement_name(std::string_view requirement) {
  std::size_t end = 0;
  while (end < requirement.size() && is_requirement_name_char(requirement[end])) ++end;
  return std::string(requirement.substr(0, end));
}

// A valid file with neither table still gives a manifest, with no name, no version and empty
// lists.
std::optional<base::Manifest> parse_pyproject(const std::filesystem::path& path, std::string_view text) {
  std::optional<toml::table> root = base::parse_toml(text);
  if (!root) return std::nullopt;
  const toml::table* project = root->get_as<toml::table>("project");
  const toml::table* tool = root->get_as<toml::table>("tool");
  // If "tool" is not a table, or it has no "poetry" table, only the project table is read.
  const toml::table* poetry = tool != nullptr ? tool->get_as<toml::table>("poetry") : nullptr;

  base::Manifest manifest;
  manifest.kind = base::ManifestKind::PythonProject;
  manifest.path = path;
  manifest.name = text_field(project, poetry, "name");
  manifest.version = text_field(project, poetry, "version");
  manifest.dependencies = dependency_names(project, poetry);
  manifest.scripts = script_names(project, poetry);
  manifest.framework_tags = python_framework_tags(manifest.dependencies);
  return manifest;
}

// A read failure returns none, just as a TOML parse failure does.
std::optional<base::Manifest> read_pyproject(const base::Directory* directory, const std::filesystem::path& path) {
  base::Result<std::string> text = base::read_text(directory, path);
  if (!text) return std::nullopt;
  return parse_pyproject(path, *text);
}

}  // namespace tolvar::core
