#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/scan/violation.h"

namespace tarnwick {

// A 16-digit lower-case hex identity of a finding that ignores its line number. `former_path`
// stands in for the file when git reports the file as renamed.
std::string fingerprint(const Violation& v, std::optional<std::string_view> former_path = {});

}  // namespace tarnwick
