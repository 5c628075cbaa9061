// Placeholder until the YAML layer lands.
#include "core/yaml.h"

namespace tolvar::core {

Result<std::vector<YamlNode>> parse_yaml_documents(std::string_view, const YamlLimits&) {
  return fail(make_error("YAML reading is not available yet"));
}

}  // namespace tolvar::core
