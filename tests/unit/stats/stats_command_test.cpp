#include "core/stats/stats_command.h"

#include <gtest/gtest.h>

#include "core/platform/files.h"

namespace tarnwick {
namespace {

// A log file not yet written gives the empty report, and exit code 0.
TEST(StatsCommand, PrintsTheReportAndANewline) {
  auto dir = platform::make_temp_dir("tarnwick-stats-cmd-");
  ASSERT_TRUE(dir);
  const std::string log = *dir + "/stats.jsonl";
  std::string out;
  EXPECT_EQ(run_stats(log, StatsOptions{}, platform::Writer::to_buffer(out)), 0);
  EXPECT_EQ(out, "0 incident(s) stopped\n");

  ASSERT_TRUE(platform::write_file_atomic(
      log, "{\"ruleId\":\"r\",\"ts\":\"2026-01-01T00:00:00.000Z\"}\ngarbage\n"));
  out.clear();
  EXPECT_EQ(run_stats(log, StatsOptions{.by = "rule"}, platform::Writer::to_buffer(out)), 0);
  EXPECT_EQ(out,
            "1 incident(s) stopped (last 2026-01-01T00:00:00.000Z)\n"
            "RULE  COUNT  LAST SEEN\n"
            "r         1  2026-01-01T00:00:00.000Z\n");
  // An unknown dimension comes back as an error rather than an exit code.
  EXPECT_EQ(run_stats(log, StatsOptions{.by = "Rule"}, platform::Writer::to_buffer(out)).error(),
            "unknown dimension: Rule");
  platform::remove_tree(*dir);
}

}  // namespace
}  // namespace tarnwick
