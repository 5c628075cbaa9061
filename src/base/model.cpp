/*
 * Holds the serialised name of every enumerator in model.h, along with two helpers for tags. Each
 * table is indexed by enumerator value in declared order, and to_string reads it directly. The
 * static_asserts compare each table's length with the count of declared enumerators on GCC and
 * Clang, so an enumerator added without a name stops the build. add_tag_once keeps tag lists free
 * of repeated labels.
 */
#include "base/model.h"

#include <array>
#include <utility>

#include "base/enum_names.h"

namespace tolvar::base {

namespace {

// Order must match the enumeration's declared order, because to_string indexes by the cast value.
// The length check cannot see order, so swapping two names compiles and mislabels both.
constexpr std::array<std::string_view, 6> language_names = {"typescript", "tsx", "javascript",
                                                            "jsx",        "python", "php"};
constexpr std::array<std::string_view, 18> symbol_kind_names = {
    "function", "method",   "class",  "struct",    "interface", "trait",
    "enum",     "type-alias", "variable", "constant", "module",  "component",
    "route",    "handler",  "model",  "service",   "hook",      "test"};
constexpr std::array<std::string_view, 8> http_method_names = {"GET",   "POST",    "PUT",  "DELETE",
                                                               "PATCH", "OPTIONS", "HEAD", "ANY"};
constexpr std::array<std::string_view, 6> endpoint_source_names = {
    "python-decorator",     "python-urlpatterns", "js-method-call",
    "nextjs-route-handler", "php-route",          "php-attribute-route"};
constexpr std::array<std::string_view, 3> manifest_kind_names = {"node-package", "python-project",
                                                                 "php-composer"};
constexpr std::array<std::string_view, 2> container_kind_names = {"dockerfile", "compose"};
constexpr std::array<std::string_view, 3> confidence_names = {"high", "medium", "low"};
constexpr std::array<std::string_view, 3> use_kind_names = {"call", "component", "construct"};

// names_every_enumerator counts enumerators 0, 1, 2, ... until the first value that is not
// declared; on compilers other than GCC and Clang it always passes.
static_assert(names_every_enumerator<Language>(language_names));
static_assert(names_every_enumerator<SymbolKind>(symbol_kind_names));
static_assert(names_every_enumerator<HttpMethod>(http_method_names));
static_assert(names_every_enumerator<EndpointSource>(endpoint_source_names));
static_assert(names_every_enumerator<ManifestKind>(manifest_kind_names));
static_assert(names_every_enumerator<ContainerKind>(container_kind_names));
static_assert(names_every_enumerator<Confidence>(confidence_names));
static_assert(names_every_enumerator<UseKind>(use_kind_names));

}  // namespace

// Only declared enumerators index inside the table: Language has six, 0 to 5.
std::string_view to_string(Language value) { return language_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(SymbolKind value) { return symbol_kind_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(HttpMethod value) { return http_method_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(EndpointSource value) {
  return endpoint_source_names[static_cast<std::size_t>(value)];
}
std::string_view to_string(ManifestKind value) {
  return manifest_kind_names[static_cast<std::size_t>(value)];
}
std::string_view to_string(ContainerKind value) {
  return container_kind_names[static_cast<std::size_t>(value)];
}
std::string_view to_string(Confidence value) { return confidence_names[static_cast<std::size_t>(value)]; }
std::string_view to_string(UseKind value) { return use_kind_names[static_cast<std::size_t>(value)]; }

Tag heuristic_tag(std::string label, std::string rule) {
  // The rule name is stored in HeuristicSource, so the tag records which scanner rule produced it.
  return Tag{std::move(label), HeuristicSource{std::move(rule)}, Confidence::High};
}

void add_tag_once(std::vector<Tag>& tags, Tag tag) {
  // Only labels are compared. If tags already holds "api" from a dictionary, a heuristic "api" is
  // dropped whatever its source or confidence.
  for (const Tag& existing : tags) {
    if (existing.label == tag.label) return;
  }
  tags.push_back(std::move(tag));
}

}  // namespace tolvar::base
