// Placeholder until the snapshot writer lands.
#include "format/json_snapshot.h"

namespace tolvar::format {

core::Result<std::string> render_json(const core::ScanResult&) { return std::string("{}"); }

}  // namespace tolvar::format
