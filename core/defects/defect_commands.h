#pragma once

#include <expected>
#include <string>

#include "core/config/loaded_config.h"
#include "core/defects/defect_log.h"
#include "core/platform/output.h"

namespace tarnwick {

// `defect record`: a missing or bad flag prints its usage message on `err` (status 2); a record
// the log refuses, or a failed write, is the error message; success prints the confirmation on
// `out` (status 0).
std::expected<int, std::string> run_defect_record(const LoadedConfig& config,
                                                  const DefectFlags& flags,
                                                  const platform::Writer& out,
                                                  const platform::Writer& err);

// `harvest --check`: "tarnwick: harvest clean" on `out` (status 0), one RULE_REQUIRED line per
// class on `err` (status 1), or the check's error as "tarnwick: {}" on `err` (status 2).
int run_harvest_check(const LoadedConfig& config, const platform::Writer& out,
                      const platform::Writer& err);

}  // namespace tarnwick
