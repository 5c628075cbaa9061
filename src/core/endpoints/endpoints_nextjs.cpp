// Route handler files of the Next.js App Router: app/**/route.ts exporting
// functions named after HTTP methods.
#include <optional>
#include <string>
#include <vector>

#include "core/endpoints/endpoints.h"
#include "base/path_parts.h"
#include "base/path_text.h"

namespace tolvar::core {

namespace fs = std::filesystem;

namespace {

bool is_route_file_name(const std::string& name) {
  return name == "route.ts" || name == "route.js" || name == "route.tsx" || name == "route.jsx" ||
         name == "route.mjs";
}

// The path below the scan root as "/"-separated text with a leading "/".
// Directories above the root (where the project happens to be checked out)
// must not be mistaken for the project's app directory. A path that is not
// below the root is taken whole.
std::string path_below_root(const fs::path& root, const fs::path& path) {
  const std::optional<fs::path> below = base::path_below(path, root);
  if (!below) return base::path_display(path);
  std::string text;
  for (const fs::path& part : base::path_parts(*below)) text += "/" + base::path_display(part);
  return text;
}

bool is_all_capitals(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> nextjs_route_segment(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '(' && name.back() == ')') return std::nullopt;
  if (name.size() > 1 && name.front() == '[' && name.back() == ']') {
    const std::string_view inner = name.substr(1, name.size() - 2);
    if (inner.size() >= 3 && inner.starts_with("...")) return "*" + std::string(inner.substr(3));
    return ":" + std::string(inner);
  }
  return std::string(name);
}

void nextjs_route_handlers(const fs::path& root, base::FileRecord& record) {
  const std::optional<std::string> file_name = base::path_text(record.path.filename());
  if (!file_name || !is_route_file_name(*file_name)) return;

  std::string text = path_below_root(root, record.path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const std::size_t app = text.rfind("/app/");
  if (app == std::string::npos) return;
  const std::string rest = text.substr(app + 5);
  const std::size_t last_slash = rest.rfind('/');
  const std::string directories = last_slash == std::string::npos ? std::string() : rest.substr(0, last_slash);

  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find('/', start);
    if (end == std::string::npos) end = directories.size();
    const std::string_view name = std::string_view(directories).substr(start, end - start);
    if (std::optional<std::string> segment = nextjs_route_segment(name)) {
      segments.push_back(std::move(*segment));
    }
    start = end + 1;
  }
  std::string route;
  for (const std::string& segment : segments) route += "/" + segment;
  if (route.empty()) route = "/";

  for (const base::Symbol& symbol : record.symbols) {
    // handlers are exported under the method's own capitalised name
    if (!is_all_capitals(symbol.name)) continue;
    const std::optional<base::HttpMethod> method = http_method_from_name(symbol.name);
    if (!method) continue;
    record.endpoints.push_back(base::Endpoint{.method = *method,
                                        .path = route,
                                        .handler = symbol.name,
                                        .line = symbol.line,
                                        .source = base::EndpointSource::NextjsRouteHandler});
  }
}

}  // namespace tolvar::core
