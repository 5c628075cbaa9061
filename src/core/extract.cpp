// Placeholder until extraction lands.
#include "core/extract.h"

namespace tolvar::core {

void extract_file(Language, TSNode, std::string_view, const std::filesystem::path&, FileRecord&) {}

}  // namespace tolvar::core
