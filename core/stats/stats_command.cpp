/*
 * Runs the stats command: reads the log's rows, builds the dashboard text, prints it, and returns
 * any report error unchanged as the message.
 */
#include "core/stats/stats_command.h"

#include "core/stats/rows.h"

namespace tarnwick {

std::expected<int, std::string> run_stats(const std::string& log_path, const StatsOptions& options,
                                          const platform::Writer& out) {
  auto report = stats_report(read_rows(log_path), options);
  if (!report) return std::unexpected(report.error());
  out.write_line(*report);
  return 0;
}

}  // namespace tarnwick
