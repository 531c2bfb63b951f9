#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/checkers/checker.h"
#include "core/config/loaded_config.h"
#include "core/scan/violation.h"

namespace tarnwick {

struct CheckerStageResult {
  std::vector<Violation> violations;  // registry order
  // Skipped and detect-crashed notices, the budget warning, each checker's errors, and the
  // CHECKER OFF warnings, in that order.
  std::vector<std::string> messages;
};

// The scan's checker stage: detects the configured checkers of `registry`, runs the available
// ones on up to `checkerConcurrency` worker threads, merges their results in registry order and,
// in a staged run, keeps the checker health file. A checker never stops the stage: whatever goes
// wrong becomes messages (fail-open).
CheckerStageResult run_checker_stage(const LoadedConfig& config, const CheckScope& scope,
                                     std::span<const CheckerRow> registry = checker_registry());

}  // namespace tarnwick
