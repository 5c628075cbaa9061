// Placeholder until reference resolution lands.
#include "core/resolve.h"

namespace tolvar::core {

void resolve_references(std::vector<FileRecord>& files) {
  for (FileRecord& file : files) file.uses.clear();
}

}  // namespace tolvar::core
