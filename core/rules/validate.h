#pragma once

#include <expected>
#include <string>

#include "core/rules/pattern.h"

namespace tarnwick {

// Checks that a rule may be used: its four required texts are non-empty and its pattern compiles
// with its flags. The error is "tarnwick: rule missing \"{key}\" (id={id or ?})" or
// "tarnwick: bad regex: {compiler message}".
std::expected<void, std::string> validate_rule(const Pattern& rule);

// validate_rule that keeps the compiled matcher in `rule.compiled` for the scan to reuse.
std::expected<void, std::string> validate_and_compile(Pattern& rule);

}  // namespace tarnwick
