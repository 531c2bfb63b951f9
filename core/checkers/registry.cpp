/*
 * Lists each checker's name with its detect and run functions in a fixed order, exposed as a
 * read-only span over a static array.
 */
#include <array>

#include "core/checkers/checker.h"

namespace tarnwick {

namespace {

// Checkers are yielded in the order of this array.
constexpr std::array<CheckerRow, 10> kRegistry = {{
    {"tsc", detect_tsc, run_tsc},
    {"knip", detect_knip, run_knip},
    {"jscpd", detect_jscpd, run_jscpd},
    {"depcruise", detect_depcruise, run_depcruise},
    {"seepcheck", detect_seepcheck, run_seepcheck},
    {"type-coverage", detect_type_coverage, run_type_coverage},
    {"shellcheck", detect_shellcheck, run_shellcheck},
    {"actionlint", detect_actionlint, run_actionlint},
    {"typos", detect_typos, run_typos},
    {"diff-shape", detect_diff_shape, run_diff_shape},
}};

}  // namespace

std::span<const CheckerRow> checker_registry() { return kRegistry; }

}  // namespace tarnwick
