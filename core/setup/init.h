#pragma once

#include <string>

#include "core/platform/output.h"

namespace tarnwick {

// Prepares the project in `dir` for the gate in one run: migrates a legacy JavaScript
// configuration, detects the layout and tools, writes .tarnwick/ (configuration, rule and fixture
// directories, suppressions, dependency-cruiser rules, convention sources), installs the git
// pre-commit hook, the user's agent skills and agent hooks, prunes the project's own agent
// settings, and prints a summary with next steps. An existing configuration, suppressions or
// dependency-cruiser file is never overwritten. Returns the exit status: 0, or 1 after a failure
// ("tarnwick: init failed: ..." on `err`).
int run_init(const std::string& dir, const platform::Writer& out, const platform::Writer& err,
             const std::string& home);

}  // namespace tarnwick
