/*
 * Tests run_checker_stage. For each registry row that has a table in the config, it calls the
 * row's detect function and then its run function. It merges their violations in registry order,
 * whatever order they finish in, and turns unavailability, thrown exceptions and each checker's
 * error strings into messages prefixed with the checker's name. In "staged" runs it also keeps a
 * health file under .tarnwick/cache that counts consecutive failures per checker; from the second
 * straight failure it adds a "CHECKER OFF" message. slow_run and the two global atomics record how
 * many runners were alive at once, which makes the concurrency limit visible.
 */
#include "core/checkers/stage.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/checkers/health.h"
#include "core/platform/files.h"
#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;

// Detect functions that ignore their inputs and cover each case the stage handles before running a
// checker: available, unavailable with a reason, unavailable with an empty reason, and a throw.
Availability available(const LoadedConfig&, const CheckerTable&) { return {true, {}}; }
Availability missing(const LoadedConfig&, const CheckerTable&) { return {false, "no x binary"}; }
Availability no_reason(const LoadedConfig&, const CheckerTable&) { return {false, {}}; }
Availability detect_throws(const LoadedConfig&, const CheckerTable&) {
  throw std::runtime_error("detector broke");
}

// Runs that report who they are, so the merge order shows.
Violation finding(std::string id) {
  // The id carries the caller's tag so the merge order can be read back; the engine set here is
  // replaced, since the tests expect "checker:<name>".
  return Violation{std::move(id), "high", "test", "src/a.ts", 1, "", "", "", "wrong-engine"};
}

// Number of runners currently inside slow_run; worker threads share it, so it must be atomic.
std::atomic<int> running{0};
// Peak value reached by running; it is global, so each stage run must reset it before the peak is
// compared with the concurrency setting.
std::atomic<int> most_running{0};

// The delays make finishing order differ from starting order: row "a" sleeps 300 ms while "d" and
// "f" return at once.
template <int kDelayMs>
CheckerOutput slow_run(const LoadedConfig&, const CheckerTable& table, const CheckScope&) {
  // Pre-increment yields the count including this call.
  int now = ++running;
  // Lock-free maximum: a failed compare_exchange_weak reloads seen, so the loop retries until
  // most_running holds at least now or a larger value stored by another thread.
  for (int seen = most_running; now > seen && !most_running.compare_exchange_weak(seen, now);) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
  --running;
  // The id comes from the row's own table ("id" key), or "?" when absent, so each finding names
  // the row that produced it.
  return CheckerOutput{{finding(table.string("id").value_or("?"))}, {}};
}

// Throws from run, so the test sees the stage catch it and report "<name> crashed".
CheckerOutput run_throws(const LoadedConfig&, const CheckerTable&, const CheckScope&) {
  throw std::runtime_error("runner broke");
}
// Only a notice, no violations: the stage prints it, and the health file does not count it as a
// failure.
CheckerOutput notice_only(const LoadedConfig&, const CheckerTable&, const CheckScope&) {
  return CheckerOutput{{}, {"using PATH binary"}};
}
// One kept violation, one notice and two infrastructure errors; the health file's "Last error"
// later shows the parse error, the first of the failures.
CheckerOutput infra_errors(const LoadedConfig&, const CheckerTable&, const CheckScope&) {
  return CheckerOutput{{finding("kept")}, {"a notice", "x JSON parse error: eof", "x failed: 2"}};
}

class CheckerStage : public ::testing::Test {
 protected:
  // Roots the config in the temp dir so that the cache and health file land inside it.
  LoadedConfig config() const {
    LoadedConfig c;
    c.project_root = dir_.path();
    c.config_dir = dir_.file(".tarnwick");
    return c;
  }
  // Per-checker health persists here between staged runs.
  std::string health_path() const { return dir_.file(".tarnwick/cache/checker-health.json"); }
  testing::TempDir dir_;
};

// Concurrency 0 and 1 both run one checker at a time (peak 1); with 4, rows a, b and c sleep at
// least 100 ms, so all four slots fill.
TEST_F(CheckerStage, ResultsKeepRegistryOrderWhateverOrderTheyFinishIn) {
  const CheckerRow rows[] = {
      {"a", available, slow_run<300>}, {"b", available, slow_run<200>},
      {"c", available, slow_run<100>}, {"d", available, slow_run<0>},
      {"e", available, slow_run<50>},  {"f", available, slow_run<0>},
  };
  for (uint32_t concurrency : {0u, 1u, 4u}) {
    LoadedConfig c = config();
    c.checker_concurrency = concurrency;
    // Tables are added in reverse, so the result order cannot come from insertion order.
    for (const char* name : {"f", "e", "d", "c", "b", "a"}) {
      // Doubled braces escape fmt's placeholders; for "a" the table is {"id": "a"}.
      c.checker_tables[name] = fmt::format(R"({{"id": "{}"}})", name);
    }
    most_running = 0;
    // The "full" scope is not staged, so no health file is written, as checked after the loop.
    CheckerStageResult result = run_checker_stage(c, {"full", {}}, rows);
    std::vector<std::string> order;
    for (const Violation& v : result.violations) order.push_back(v.id + " " + v.engine);
    EXPECT_THAT(order, ElementsAre("a checker:a", "b checker:b", "c checker:c", "d checker:d",
                                   "e checker:e", "f checker:f"))
        << concurrency;
    EXPECT_EQ(most_running, concurrency == 4 ? 4 : 1) << concurrency;
    EXPECT_TRUE(result.messages.empty());
  }
  EXPECT_FALSE(platform::exists(health_path()));  // not a staged run
}

TEST_F(CheckerStage, FailuresBecomeMessagesAndHealthInStagedRuns) {
  const CheckerRow rows[] = {
      {"unconfigured", available, run_throws}, {"gone", missing, notice_only},
      {"quiet", no_reason, notice_only},       {"odd", detect_throws, notice_only},
      {"crashes", available, run_throws},      {"notices", available, notice_only},
      {"broken", available, infra_errors},
  };
  LoadedConfig c = config();
  // "unconfigured" gets no table, so its throwing runner is never called and it shows up neither
  // in messages nor in the health file.
  for (const char* name : {"gone", "quiet", "odd", "crashes", "notices", "broken"}) {
    c.checker_tables[name] = "{}";
  }
  CheckerStageResult first = run_checker_stage(c, {"staged", {"src/a.ts"}}, rows);
  // Message shapes: unavailable gives "skipped: name (reason)", with "unavailable" for an empty
  // reason; a detect throw gives "name detect crashed: ..."; a run throw and each output error are
  // prefixed "name: ".
  EXPECT_THAT(
      first.messages,
      ElementsAre("skipped: gone (no x binary)", "skipped: quiet (unavailable)",
                  "odd detect crashed: detector broke", "crashes: crashes crashed: runner broke",
                  "notices: using PATH binary", "broken: a notice",
                  "broken: x JSON parse error: eof", "broken: x failed: 2"));
  ASSERT_EQ(first.violations.size(), 1u);
  // Only "broken" yields a violation, and the stage rewrites its engine.
  EXPECT_EQ(first.violations[0].engine, "checker:broken");

  // A second staged run leaves each failing checker at 2 consecutive failures, which triggers the
  // CHECKER OFF warnings.
  CheckerStageResult second = run_checker_stage(c, {"staged", {"src/a.ts"}}, rows);
  std::vector<std::string> off;
  for (const std::string& m : second.messages) {
    if (m.starts_with("CHECKER OFF")) off.push_back(m);
  }
  const std::string tail = " consecutive commit runs — its checks are NOT gating (fail-open). ";
  // "notices" is absent because a notice is not a failure, and broken's last error skips "a
  // notice".
  EXPECT_THAT(
      off,
      ElementsAre(
          "CHECKER OFF: gone infra-failed 2" + tail + "Last error: skipped: no x binary",
          "CHECKER OFF: quiet infra-failed 2" + tail + "Last error: skipped: unavailable",
          "CHECKER OFF: odd infra-failed 2" + tail + "Last error: detect crashed: detector broke",
          "CHECKER OFF: crashes infra-failed 2" + tail +
              "Last error: crashes crashed: runner broke",
          "CHECKER OFF: broken infra-failed 2" + tail + "Last error: x JSON parse error: eof"));
  // The warnings come after all the per-checker messages.
  EXPECT_EQ(second.messages.back(), off.back());

  auto health = parse_health_file(platform::read_file(health_path()).value_or(""));
  ASSERT_TRUE(health);
  // Six tracked: gone, quiet, odd, crashes, notices, broken.
  EXPECT_EQ(health->size(), 6u);  // the unconfigured checker is not tracked
  EXPECT_EQ(health->at("notices").consecutive_failures, 0u);  // a notice is not a failure
  EXPECT_TRUE(health->at("notices").last_duration_seconds.has_value());
  // A skipped checker never ran, so it has no duration.
  EXPECT_FALSE(health->at("gone").last_duration_seconds.has_value());
}

// Without tables, even a staged run calls no runner and does not create the cache directory.
TEST_F(CheckerStage, WithoutCheckerTablesNothingHappens) {
  const CheckerRow rows[] = {{"a", available, run_throws}};
  CheckerStageResult result = run_checker_stage(config(), {"staged", {"src/a.ts"}}, rows);
  EXPECT_TRUE(result.messages.empty());
  EXPECT_TRUE(result.violations.empty());
  EXPECT_FALSE(platform::exists(dir_.file(".tarnwick/cache")));
}

TEST(CheckerRegistry, TenCheckersInTheirFixedOrder) {
  std::vector<std::string_view> names;
  for (const CheckerRow& row : checker_registry()) names.push_back(row.name);
  EXPECT_THAT(names, ElementsAre("tsc", "knip", "jscpd", "depcruise", "seepcheck", "type-coverage",
                                 "shellcheck", "actionlint", "typos", "diff-shape"));
}

}  // namespace
}  // namespace tarnwick
