// Placeholder until manifest reading lands.
#include "core/manifest.h"

namespace tolvar::core {

void detect_manifests(ScanResult&, bool) {}
std::optional<Manifest> read_package_json(const std::filesystem::path&) { return std::nullopt; }
std::optional<Manifest> read_composer_json(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tolvar::core
