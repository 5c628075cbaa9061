#include "core/project/strapi.h"

#include <string>

#include "base/adapters/json_value.h"
#include "base/text_file.h"

namespace tolvar::core {

namespace {

// Every attribute yields a record, however odd its value: a field that is
// listed but malformed is still a field of the content type.
base::StrapiAttribute strapi_attribute(const std::string& name, const nlohmann::json& value) {
  base::StrapiAttribute attribute;
  attribute.name = name;
  attribute.data_type = base::string_member(value, "type").value_or("unknown");
  const nlohmann::json* required = base::find_member(value, "required");
  attribute.required = required != nullptr && required->is_boolean() && required->get<bool>();
  if (attribute.data_type == "relation") attribute.relation_target = base::string_member(value, "target");
  return attribute;
}

}  // namespace

std::optional<base::StrapiSchema> parse_strapi_schema(const std::filesystem::path& path, std::string_view text) {
  std::optional<nlohmann::json> top = base::parse_json_strict(text);
  if (!top) return std::nullopt;
  // Other files named schema.json (JSON Schema documents, for one) are not
  // content types; the kind alone tells them apart.
  std::optional<std::string> kind = base::string_member(*top, "kind");
  if (!kind || (*kind != "collectionType" && *kind != "singleType")) return std::nullopt;

  base::StrapiSchema schema;
  schema.path = path;
  schema.kind = std::move(*kind);
  if (const nlohmann::json* info = base::find_member(*top, "info")) {
    schema.singular_name = base::string_member(*info, "singularName");
    schema.plural_name = base::string_member(*info, "pluralName");
    schema.display_name = base::string_member(*info, "displayName");
    schema.description = base::string_member(*info, "description");
  }
  const nlohmann::json* attributes = base::find_member(*top, "attributes");
  if (attributes != nullptr && attributes->is_object()) {
    for (const auto& [name, value] : attributes->items()) schema.attributes.push_back(strapi_attribute(name, value));
  }
  return schema;
}

std::optional<base::StrapiSchema> read_strapi_schema(const base::Directory* directory,
                                                     const std::filesystem::path& path) {
  base::Result<std::string> text = base::read_text(directory, path);
  if (!text) return std::nullopt;
  return parse_strapi_schema(path, *text);
}

}  // namespace tolvar::core
