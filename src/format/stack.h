// Which well-known frameworks, libraries and endpoint styles a project or a
// part of it uses, in the display labels the documents show.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "base/model.h"

namespace tolvar::format {

// Category ("Backend framework", "Frontend framework") to the display label
// of the framework tag labels found in `labels`. A category holds one label;
// of several matches the strongest wins (Symfony over Laravel over NestJS
// over Express over Flask over FastAPI over Django over Strapi). Labels of
// other frameworks count for nothing.
std::map<std::string, std::string> framework_stack(const std::set<std::string>& labels);

// Category ("ORM / DB", "testing", ...) to the display labels of the
// well-known libraries among `dependencies`, matched by whole exact name.
// Categories without a match are absent.
std::map<std::string, std::set<std::string>> library_choices(const std::set<std::string>& dependencies);

// How routes of this source are declared, for people: "Next.js App Router",
// "Django urlpatterns", ...
std::string_view endpoint_style_label(base::EndpointSource source);

}  // namespace tolvar::format
