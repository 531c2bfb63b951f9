/*
 * Runs the audit command end to end on the fixture repository and checks the exact text and JSON
 * reports. Each test compares a snapshot of the work tree taken before the runs with one taken
 * after, to show the audit writes nothing. The first two tests cover a repository without history
 * and one with malformed records, where sections shrink and skip notices give the reasons. The
 * third builds a dated history and checks every number in every section.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/platform/hash.h"
#include "tests/e2e/audit_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::ElementsAre;

// With no commits, baseline, stats log or depcruise config, three sections show (nothing to
// report) or a zero count, and five analyses are skipped, each with its reason.
TEST_F(AuditCommand, WithoutHistoryListsWhatWasSkipped) {
  repo_.write("src/util.ts", "export const a = 1;\n");
  const auto before = snapshot(repo_.path());
  RunResult r = run({});
  EXPECT_EQ(r.status, 0) << r.err;
  // Sections come in a fixed order, and the skipped list follows them after a blank line.
  EXPECT_EQ(r.out, "TARNWICK AUDIT — " + name() +
                       " — window 90d\n\n"
                       "== Module shape ==\n(nothing to report)\n\n"
                       "== Knowledge concentration ==\n(nothing to report)\n\n"
                       "== Exemptions & checker health ==\nactive suppressions: 0\n\n"
                       "-- skipped --\n"
                       "hotspots skipped (no git history)\n"
                       "module graph skipped (no depcruise config)\n"
                       "co-change skipped (no git history)\n"
                       "ratchet progress skipped (no valid baseline.json)\n"
                       "gate effectiveness skipped (no stats.jsonl)\n");
  // The audit only reads: not even the cache directory appears.
  EXPECT_EQ(snapshot(repo_.path()), before);

  // A fractional window is cut to whole days: 7.9 prints as window 7d.
  RunResult json = run({"--json", "--since-days", "7.9"});
  EXPECT_EQ(json.status, 0);
  // The JSON form holds the same header, sections and notices; an empty section keeps an empty
  // lines array.
  EXPECT_EQ(json.out,
            R"j({"header":"TARNWICK AUDIT — )j" + name() +
                R"j( — window 7d","sections":[{"title":"Module shape","lines":[]},)j"
                R"j({"title":"Knowledge concentration","lines":[]},)j"
                R"j({"title":"Exemptions & checker health","lines":["active suppressions: 0"]}],)j"
                R"j("notices":["hotspots skipped (no git history)",)j"
                R"j("module graph skipped (no depcruise config)",)j"
                R"j("co-change skipped (no git history)",)j"
                R"j("ratchet progress skipped (no valid baseline.json)",)j"
                R"j("gate effectiveness skipped (no stats.jsonl)"]})j"
                "\n");
}

// Records that exist but cannot be read do not fail the audit; they become lines or notices.
TEST_F(AuditCommand, MalformedRecordsBecomeNoticesAndLines) {
  // astDisable lists its rules out of order, and a depcruise section exists with no local binary.
  repo_.write(".tarnwick/config.toml",
              "astDisable = [\"zeta-rule\", \"alpha-rule\"]\n[checkers.depcruise]\n");
  repo_.write(".tarnwick/baseline.json", "{ not json");
  // A bare array is reported as malformed, and the active suppressions count is then left out,
  // leaving two exemption lines.
  repo_.write(".tarnwick/suppressions.json", "[]");
  // Half a day truncates to a zero-day window.
  RunResult r = run({"--json", "--since-days", "0.5"});
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["header"], "TARNWICK AUDIT — " + name() + " — window 0d");
  const nlohmann::json& exemptions = doc["sections"].back();
  EXPECT_EQ(exemptions["title"], "Exemptions & checker health");
  ASSERT_EQ(exemptions["lines"].size(), 2u);
  EXPECT_THAT(exemptions["lines"][0].get<std::string>(),
              ::testing::StartsWith("suppressions.json malformed: "));
  // The rule names come out sorted.
  EXPECT_EQ(exemptions["lines"][1],
            "astDisable exemptions: alpha-rule, zeta-rule — still justified?");
  // The module graph needs the dependency-cruiser checker, which says why it cannot run.
  const auto notices = doc["notices"].get<std::vector<std::string>>();
  ASSERT_EQ(notices.size(), 5u) << r.out;
  EXPECT_EQ(notices[0], "hotspots skipped (no git history)");
  EXPECT_EQ(notices[1], "module graph skipped (no local depcruise binary)");
  EXPECT_EQ(notices[2], "co-change skipped (no git history)");
  // The parse error text follows the prefix, so only the start is checked.
  EXPECT_THAT(notices[3], ::testing::StartsWith("ratchet progress skipped (baseline malformed: "));
  EXPECT_EQ(notices[4], "gate effectiveness skipped (no stats.jsonl)");
}

TEST_F(AuditCommand, BuiltHistoryFillsEverySection) {
  build_history();
  // The project's records, not committed.
  const std::string kept = "export const v1 = 1;";
  // The first lineHash is the SHA-1 of a line still in a.ts; the other two name a hash that
  // matches no line and a file that does not exist, giving 3 active and 2 stale.
  repo_.write(".tarnwick/suppressions.json",
              R"j({"entries":[{"id":"r","file":"src/ui/a.ts","lineHash":")j" +
                  platform::sha1_hex(kept) +
                  R"j("},{"id":"r","file":"src/ui/a.ts","lineHash":"00"},)j"
                  R"j({"id":"r","file":"src/nowhere.ts","lineHash":"00"}]})j");
  // knip's two consecutive failures switch it off in the report; tsc's single failure gives no
  // line.
  repo_.write(".tarnwick/cache/checker-health.json",
              R"j({"version":1,"checkers":{"knip":{"consecutiveFailures":2},)j"
              R"j("tsc":{"consecutiveFailures":1}}})j");
  // Three incidents: x twice and y once, totalled as 3 under Gate effectiveness.
  repo_.write(".tarnwick/stats.jsonl",
              "{\"ruleId\":\"x\"}\n{\"ruleId\":\"y\"}\n{\"ruleId\":\"x\"}\n");
  const auto before = snapshot(repo_.path());

  // accel=1.20 fits two of five changes falling in the last 30 of 90 days, (2/5)/(30/90);
  // index.ts's one change gives (1/1)/(30/90)=3.00. a.ts went from one line before the window to
  // six: +5 loc. Only b.ts has a test file. Ann made four of the five in-window commits in src/api
  // and src/ui: 80%. The baseline fell from 3 entries to 1 over the 100 days between its commits,
  // 0.02 a day, so the one entry left gives ETA ~50 days.
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {"Hotspots (churn x size)",
       {"1. src/api/b.ts  churn=5 loc=4 score=40 accel=1.20",
        "2. src/ui/a.ts  churn=5 loc=6 score=30 accel=1.20  UNTESTED  +5 loc",
        "3. src/index.ts  churn=1 loc=1 score=1 accel=3.00  UNTESTED"}},
      {"Module shape",
       {"barrel: src/index.ts", "shallow export surface: src/ui/a.ts (6/6 exported)"}},
      {"Co-change coupling", {"1. src/api/b.ts ↔ src/ui/a.ts  shared=5 ratio=1.00"}},
      {"Knowledge concentration",
       {"src/(root): Cy 100% (1 commits)", "src/api: Ann 80% (4 commits)  ⚠ concentrated",
        "src/ui: Ann 80% (4 commits)  ⚠ concentrated"}},
      {"Ratchet progress + burn-down",
       {"baseline entries: 1", "current violations (filtered): 0",
        "net progress: 1 resolved since baseline snapshot",
        "burn-down: 0.02 entries/day  ETA ~50 days"}},
      {"Exemptions & checker health",
       {"active suppressions: 3", "stale suppressions (dry-run): 2",
        "CHECKER OFF: knip (2 consecutive infra failures)"}},
      {"Gate effectiveness", {"3 incident(s) stopped (gate effectiveness)", "  x: 2", "  y: 1"}},
  };
  // Only the module graph is skipped, because the config has no depcruise section.
  const std::vector<std::string> notices = {"module graph skipped (no depcruise config)"};

  // The text form prints each section as a == title == heading, its lines and a blank line, then
  // the skipped list.
  RunResult text = run({});
  EXPECT_EQ(text.status, 0) << text.err;
  std::string expected = "TARNWICK AUDIT — " + name() + " — window 90d\n\n";
  for (const auto& [title, lines] : sections) {
    expected += "== " + title + " ==\n";
    for (const std::string& line : lines) expected += line + "\n";
    expected += "\n";
  }
  expected += "-- skipped --\nmodule graph skipped (no depcruise config)\n";
  EXPECT_EQ(text.out, expected);

  // The JSON form carries the same titles, lines and notices in the same order.
  RunResult json = run({"--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["header"], "TARNWICK AUDIT — " + name() + " — window 90d");
  ASSERT_EQ(doc["sections"].size(), sections.size());
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(doc["sections"][i]["title"], sections[i].first);
    EXPECT_EQ(doc["sections"][i]["lines"].get<std::vector<std::string>>(), sections[i].second);
  }
  EXPECT_EQ(doc["notices"].get<std::vector<std::string>>(), notices);

  // A 30-day window: the older changes fall out of it; no revision before the window start is
  // older than a.ts's last change, so growth is measured against 40 days ago.
  RunResult month = run({"--since-days", "30"});
  EXPECT_THAT(month.out, ::testing::HasSubstr(
                             "== Hotspots (churn x size) ==\n"
                             "1. src/api/b.ts  churn=2 loc=4 score=16 accel=1.00\n"
                             "2. src/ui/a.ts  churn=2 loc=6 score=12 accel=1.00  UNTESTED  +2 loc\n"
                             "3. src/index.ts  churn=1 loc=1 score=1 accel=1.00  UNTESTED\n"));
  // Two shared commits are too few to call it coupling.
  EXPECT_THAT(month.out, ::testing::HasSubstr("== Co-change coupling ==\n(nothing to report)\n"));

  // The cache directory existed before these runs, and still no file in the tree has changed.
  EXPECT_EQ(snapshot(repo_.path()), before);
}

}  // namespace
}  // namespace tarnwick::e2e
