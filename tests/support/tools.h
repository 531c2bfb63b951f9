#pragma once

#include <string>
#include <string_view>

#include "core/platform/files.h"

namespace tarnwick::testing {

// The outside programs the tests run for real, pinned and installed by `make deps`.
inline std::string test_tools_bin() {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/tools/node_modules/.bin";
}

// What a real checker program printed, recorded in tests/fixtures/checker-output (empty when the
// file is missing, which the tests that use it then notice).
inline std::string recorded_output(std::string_view name) {
  return platform::read_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/fixtures/checker-output/" +
                             std::string(name))
      .value_or("");
}

}  // namespace tarnwick::testing
