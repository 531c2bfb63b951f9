#pragma once

#include <expected>
#include <string>

#include "core/platform/output.h"
#include "core/stats/dashboard.h"

namespace tarnwick {

// `stats`: reads the log at `log_path` (the project log with --config, else the user log), prints
// the dashboard and a newline on `out`. Returns the exit status, or an error message.
std::expected<int, std::string> run_stats(const std::string& log_path, const StatsOptions& options,
                                          const platform::Writer& out);

}  // namespace tarnwick
