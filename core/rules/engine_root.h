#pragma once

#include <string>

namespace tarnwick {

// The directory of tarnwick's own installation (hooks, AST rules, fixtures, skills):
// TARNWICK_ENGINE_ROOT when set (even empty), else the nearest ancestor of the executable's
// directory holding hooks/session-start.sh, else the executable's directory, else ".".
// Never fails.
std::string engine_root();

}  // namespace tarnwick
