// The pyproject reader on any UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/project/pyproject.h"
#include "fuzz/fuzz_text.h"

// Feeds any UTF-8 input to parse_pyproject under the name pyproject.toml, and drops other bytes as
// read_text would; the result is discarded, so only crashes count.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  const std::optional<std::string_view> text = fuzz::text_of(data, size);
  if (!text) return 0;
  (void)core::parse_pyproject("pyproject.toml", *text);
  return 0;
}
