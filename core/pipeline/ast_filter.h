#pragma once

#include <vector>

#include "core/config/loaded_config.h"
#include "core/scan/violation.h"

namespace tarnwick {

// The AST findings that reach the result, in their order: ids switched off by `astDisable` are
// dropped; findings of UX AST rules survive only when their module is enabled, and then carry the
// module's severity; all others pass unchanged.
std::vector<Violation> filter_ast_findings(std::vector<Violation> found,
                                           const LoadedConfig& config);

}  // namespace tarnwick
