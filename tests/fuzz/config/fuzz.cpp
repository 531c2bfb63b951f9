// The project's TOML configuration, as read at every gate run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/config/raw_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tarnwick::parse_raw_config(text);
  return 0;
}
