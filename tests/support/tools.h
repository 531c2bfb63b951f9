#pragma once

#include <string>

namespace tarnwick::testing {

// The outside programs the tests run for real, pinned and installed by `make deps`.
inline std::string test_tools_bin() {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/tools/node_modules/.bin";
}

}  // namespace tarnwick::testing
