#pragma once

#include "core/config/loaded_config.h"
#include "core/platform/output.h"

// The rule-engine self-test: proves without scanning the project that every regex rule still
// fires on its canary and not on its negative canaries, that the configured directories exist,
// that ast-grep fires the canary rule and every project AST rule on the fixtures, and that every
// checker output parser turns its recorded output into the expected records.
namespace tarnwick {

// Writes one line per check to `err` and returns the exit status: 1 when any check failed.
int run_self_test(const LoadedConfig& config, const platform::Writer& err);

}  // namespace tarnwick
