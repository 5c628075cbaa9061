// The YAML layer on any bytes: every document, aliases expanded within the
// limits.
#include <cstddef>
#include <cstdint>

#include "base/adapters/yaml.h"
#include "fuzz/fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvar;
  // small limits keep each input's work bounded while still reaching them
  base::YamlLimits limits;
  limits.max_depth = 64;
  limits.max_nodes = 20'000;
  (void)base::parse_yaml_stream(fuzz::bytes_of(data, size), limits);
  return 0;
}
