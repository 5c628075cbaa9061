// The three JSON readers (package.json, composer.json, a content-type
// schema.json) on the same UTF-8 text: they share the strict JSON adapter
// and differ in what they look up.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/project/manifest.h"
#include "core/project/strapi.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  const std::optional<std::string_view> text = fuzz::text_of(data, size);
  if (!text) return 0;
  (void)core::parse_package_json("package.json", *text);
  (void)core::parse_composer_json("composer.json", *text);
  (void)core::parse_strapi_schema("src/api/a/content-types/a/schema.json", *text);
  return 0;
}
