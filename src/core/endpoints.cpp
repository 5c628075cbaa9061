// Placeholder until endpoint extraction lands.
#include "core/endpoints.h"

namespace tolvar::core {

// These forms take no field ids, and each one finds nothing: the four call rules return none, and
// the three appending rules leave record.endpoints as it was.
std::optional<Endpoint> python_route_from_call(TSNode, std::string_view) { return std::nullopt; }
std::optional<Endpoint> js_route_from_call(TSNode, TSNode, std::string_view) { return std::nullopt; }
std::optional<Endpoint> php_route_from_scoped_call(TSNode, std::string_view) { return std::nullopt; }
std::optional<Endpoint> php_route_from_member_call(TSNode, std::string_view) { return std::nullopt; }
void php_attribute_routes(TSNode, std::string_view, const std::string&, FileRecord&) {}
void python_decorator_routes(TSNode, std::string_view, FileRecord&) {}
void nextjs_route_handlers(const std::filesystem::path&, FileRecord&) {}

}  // namespace tolvar::core
