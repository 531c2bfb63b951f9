#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Literal texts of which every match of a pattern contains at least one. A line holding none of
// them cannot match, so the matcher need not run on it.
struct RequiredLiterals {
  std::vector<std::string> any_of;  // sorted, unique, none empty
  // Compare with ASCII case folded: the texts are then lower case. Some non-ASCII characters
  // (KELVIN SIGN, LONG S) match "k" and "s" caselessly; callers must not rely on the literals for
  // texts holding them.
  bool case_insensitive = false;
};

// Derives the literals from a pattern in the engine's own syntax (after the rewrites of the rule
// dialect). Conservative: any construct whose meaning is not certain here gives no literals, so
// the caller tests every line.
std::optional<RequiredLiterals> required_literals(std::string_view engine_pattern,
                                                  bool case_insensitive);

}  // namespace tarnwick
