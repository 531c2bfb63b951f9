/*
 * Checks the audit report helpers: taking a project name from a path, rendering a report as text
 * and as JSON, the ratchet lines that compare baseline and current counts, counting baseline
 * entries, the burn-down line from snapshot history, and the gate-effectiveness summary. Each test
 * calls the functions directly with literal inputs; no files or processes are involved. sample()
 * builds the one report that both rendering tests compare against, so changing it changes both
 * expectations.
 */
#include "core/audit/report.h"

#include <gtest/gtest.h>

#include "core/audit/run.h"

namespace tarnwick {
namespace {

TEST(AuditReport, ProjectName) {
  EXPECT_EQ(audit_project_name("/home/me/shop"), "shop");
  // A trailing slash and a trailing "." component are dropped before the last component is taken
  // as the name.
  EXPECT_EQ(audit_project_name("/home/me/shop/"), "shop");
  EXPECT_EQ(audit_project_name("/home/me/shop/."), "shop");
  // When no name component remains, as for the root or a path whose ".." climbs back to it, the
  // fallback name is "project".
  EXPECT_EQ(audit_project_name("/"), "project");
  EXPECT_EQ(audit_project_name("/a/.."), "project");
  // A byte that is not valid UTF-8 comes back as the three-byte encoding of the replacement
  // character, so the name is always valid text.
  EXPECT_EQ(audit_project_name("/x/caf\xff"), "caf\xEF\xBF\xBD");
}

AuditReport sample() {
  AuditReport report;
  report.header = audit_header("shop", 7);
  // The first section has no lines and the second has a line with quotes and a colon, so one
  // report covers both the empty-section placeholder and JSON escaping.
  report.sections = {{"Module shape", {}}, {"Knowledge concentration", {"a \"q\": b"}}};
  report.notices = {"hotspots skipped (no git history)"};
  return report;
}

TEST(AuditReport, TextForm) {
  // Sections are separated by blank lines, an empty section prints "(nothing to report)", and
  // notices follow under a "-- skipped --" heading with no trailing newline.
  EXPECT_EQ(audit_text(sample()),
            "TARNWICK AUDIT — shop — window 7d\n\n"
            "== Module shape ==\n(nothing to report)\n\n"
            "== Knowledge concentration ==\na \"q\": b\n\n"
            "-- skipped --\nhotspots skipped (no git history)");
  AuditReport quiet = sample();
  quiet.notices.clear();
  // Without notices the skipped block is left out, and the text ends with the last section's
  // single newline.
  EXPECT_TRUE(audit_text(quiet).ends_with("== Knowledge concentration ==\na \"q\": b\n"));
}

TEST(AuditReport, JsonForm) {
  // The JSON form keeps an empty section as an empty lines array, escapes the embedded quotes, and
  // carries the header unchanged, non-ASCII dashes included.
  EXPECT_EQ(
      audit_json(sample()),
      R"j({"header":"TARNWICK AUDIT — shop — window 7d","sections":[{"title":"Module shape",)j"
      R"j("lines":[]},{"title":"Knowledge concentration","lines":["a \"q\": b"]}],)j"
      R"j("notices":["hotspots skipped (no git history)"]})j");
}

TEST(AuditRatchet, Lines) {
  // Equal counts give only the two count lines. Any difference appends one more line whose wording
  // depends on the sign: baseline 5 and current 2 gives 3 resolved, while 2 and 5 gives +3.
  EXPECT_EQ(ratchet_lines(5, 5),
            (std::vector<std::string>{"baseline entries: 5", "current violations (filtered): 5"}));
  EXPECT_EQ(ratchet_lines(5, 2).back(), "net progress: 3 resolved since baseline snapshot");
  EXPECT_EQ(ratchet_lines(2, 5).back(), "regression: +3 since baseline snapshot");
}

TEST(AuditRatchet, EntryCount) {
  // The baseline file keeps its entries in an object keyed by fingerprint.
  EXPECT_EQ(baseline_entry_count(R"j({"version":1,"entries":{"a":{},"b":{},"c":{}}})j"), 3u);
  // An array of entries counts its elements; any other shape, and empty text, count as zero.
  EXPECT_EQ(baseline_entry_count(R"j({"entries":[1,2]})j"), 2u);
  EXPECT_EQ(baseline_entry_count(R"j({"entries":7})j"), 0u);
  EXPECT_EQ(baseline_entry_count(""), 0u);
}

TEST(AuditRatchet, BurnDown) {
  struct Case {
    std::vector<BaselineSnapshot> history;
    std::optional<std::string> line;
  };
  // A single snapshot yields nullopt rather than a line, because a rate needs two points in time.
  const Case cases[] = {
      {{{"2026-01-01T00:00:00+00:00", 10}}, std::nullopt},
      // 10 -> 4 over 4 days: 1.5 a day, 4 left: ~3 days (2.67 rounded).
      {{{"2026-01-01T00:00:00Z", 10}, {"2026-01-03T00:00:00Z", 7}, {"2026-01-05T00:00:00Z", 4}},
       "burn-down: 1.50 entries/day  ETA ~3 days"},
      // Growth: a negative rate and no ETA.
      {{{"2026-01-01T00:00:00Z", 4}, {"2026-01-03T00:00:00Z", 8}},
       "burn-down: -2.00 entries/day  ETA n/a"},
      // All of it gone: no ETA for nothing left.
      {{{"2026-01-01T00:00:00Z", 4}, {"2026-01-03T00:00:00Z", 0}},
       "burn-down: 2.00 entries/day  ETA n/a"},
      // Same instant, or a date that does not parse (a negative offset): no span, rate 0.
      {{{"2026-01-01T00:00:00Z", 4}, {"2026-01-01T00:00:00Z", 1}},
       "burn-down: 0.00 entries/day  ETA n/a"},
      {{{"2026-01-01T00:00:00-05:00", 4}, {"garbage", 1}}, "burn-down: 0.00 entries/day  ETA n/a"},
  };
  // The optional is compared whole, so a case expecting nullopt fails if any line is produced.
  for (const Case& c : cases) EXPECT_EQ(burn_down_line(c.history), c.line);
}

TEST(AuditEffectiveness, TopTenRules) {
  std::vector<Row> rows;
  // Rule r(100+i) gets i+1 rows, so there are 1+2+...+25 = 325 rows, and r124 has the most, with
  // 25.
  for (int i = 0; i < 25; ++i) {
    for (int n = 0; n <= i; ++n) rows.push_back(Row{.rule_id = "r" + std::to_string(100 + i)});
  }
  const std::vector<std::string> lines = effectiveness_lines(rows);
  // The output is one total line plus the ten busiest rules. r115, with 16 rows, is tenth, and the
  // fifteen rules below it are left out.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "325 incident(s) stopped (gate effectiveness)");
  EXPECT_EQ(lines[1], "  r124: 25");
  EXPECT_EQ(lines[10], "  r115: 16");
}

}  // namespace
}  // namespace tarnwick
