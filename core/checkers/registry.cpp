#include <array>

#include "core/checkers/checker.h"

namespace tarnwick {

namespace {

// A registry slot whose checker this build does not carry yet: configuring it reports it as
// skipped, so the run says plainly that its checks did not happen.
Availability not_built(const LoadedConfig&, const CheckerTable&) {
  return Availability{false, "not built into this version of tarnwick"};
}
CheckerOutput nothing_run(const LoadedConfig&, const CheckerTable&, const CheckScope&) {
  return {};
}

constexpr std::array<CheckerRow, 10> kRegistry = {{
    {"tsc", detect_tsc, run_tsc},
    {"knip", detect_knip, run_knip},
    {"jscpd", detect_jscpd, run_jscpd},
    {"depcruise", detect_depcruise, run_depcruise},
    {"seepcheck", detect_seepcheck, run_seepcheck},
    {"type-coverage", not_built, nothing_run},
    {"shellcheck", detect_shellcheck, run_shellcheck},
    {"actionlint", detect_actionlint, run_actionlint},
    {"typos", detect_typos, run_typos},
    {"diff-shape", detect_diff_shape, run_diff_shape},
}};

}  // namespace

std::span<const CheckerRow> checker_registry() { return kRegistry; }

}  // namespace tarnwick
