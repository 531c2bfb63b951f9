#pragma once

#include <string>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/scan/findings.h"
#include "core/scan/scope.h"
#include "core/scan/violation.h"

namespace tarnwick {

enum class CheckerSwitch { off, on };

// The regex findings refer to the configuration's rules: the result must not outlive it.
struct ScanResult {
  Findings violations;                // regex, then AST, then checker findings
  std::vector<std::string> messages;  // notices for the user, printed as warning lines
};

// Discovery, regex stage, AST step and (when switched on) the checker stage. Never fails.
ScanResult run_scan(const Scope& scope, const LoadedConfig& config, CheckerSwitch checkers);

}  // namespace tarnwick
