// Placeholder until container files land.
#include "core/docker.h"

namespace tolvar::core {

// Every query answers no: no container file is appended to the result, no file name counts as a
// Dockerfile or compose file, and both reads yield none.
void detect_docker(ScanResult&, bool) {}
bool is_dockerfile_name(std::string_view) { return false; }
bool is_compose_file_name(std::string_view) { return false; }
std::optional<ContainerFile> read_dockerfile(const std::filesystem::path&) { return std::nullopt; }
std::optional<ContainerFile> read_compose_file(const std::filesystem::path&) { return std::nullopt; }

}  // namespace tolvar::core
