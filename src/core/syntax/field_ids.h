// Field ids of one grammar, for the child lookups of extraction and the
// endpoint rules.
#pragma once

#include <cstdint>
#include <string_view>

#include <tree_sitter/api.h>

namespace tolvar::core {

// Looking a child up by field name searches the grammar's list of field names
// on every call; these ids are looked up once instead. A field the grammar
// does not have stays 0, and no child is found under 0. Held by value.
struct FieldIds {
  explicit FieldIds(const TSLanguage* grammar)
      : name(id(grammar, "name")),
        value(id(grammar, "value")),
        source(id(grammar, "source")),
        function(id(grammar, "function")),
        constructor(id(grammar, "constructor")),
        property(id(grammar, "property")),
        arguments(id(grammar, "arguments")),
        module_name(id(grammar, "module_name")),
        scope(id(grammar, "scope")),
        parameters(id(grammar, "parameters")),
        attribute(id(grammar, "attribute")) {}

  TSFieldId name;
  TSFieldId value;
  TSFieldId source;
  TSFieldId function;
  TSFieldId constructor;
  TSFieldId property;
  TSFieldId arguments;
  TSFieldId module_name;
  TSFieldId scope;
  TSFieldId parameters;
  TSFieldId attribute;

 private:
  static TSFieldId id(const TSLanguage* grammar, std::string_view field) {
    return ts_language_field_id_for_name(grammar, field.data(), static_cast<std::uint32_t>(field.size()));
  }
};

}  // namespace tolvar::core
