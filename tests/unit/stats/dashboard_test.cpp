/*
 * Tests the incident dashboard built from parsed log rows. group_by counts rows per key for one
 * dimension, with an optional lower time bound. stats_report renders one section when a dimension
 * is given, or the default rule, model and project sections, as aligned text or JSON.
 * default_dashboard and dashboard_json build the default JSON form directly.
 */
#include "core/stats/dashboard.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Builds a Row with severity always "high"; std::nullopt leaves a field absent, which differs from
// an empty string.
Row row(std::optional<std::string> rule, std::optional<std::string> model,
        std::optional<std::string> project, std::optional<std::string> ts) {
  Row r;
  r.rule_id = std::move(rule);
  r.model = std::move(model);
  r.project = std::move(project);
  r.ts = std::move(ts);
  r.severity = "high";
  return r;
}

// Ties at count 2 (an upper-case key sorts first), an absent and an empty model, a row without
// "ts" and a multi-byte project name.
std::vector<Row> sample_rows() {
  return {
      row("a-rule", "opus", "shop", "2026-01-02T10:00:00.000Z"),
      row("a-rule", std::nullopt, "shop", "2026-01-04T10:00:00.000Z"),
      row("Big-rule", "", "shop", "2026-01-03T10:00:00.000Z"),
      row("Big-rule", "opus", "café-ünïcode-name", std::nullopt),
      row("zz", "opus", "shop", "2026-01-01T00:00:00.000Z"),
  };
}

// Groups sort by count, highest first, and ties go in byte order, so "Big-rule" precedes "a-rule".
// An absent model becomes "unknown", while an empty model stays an empty key with a blank cell.
// Widths count characters, not bytes: "café-ünïcode-name" is 17 wide, so the column is 19 and
// "shop" plus 15 spaces is followed by "    4". A group whose rows lack ts shows "—".
TEST(Dashboard, DefaultTextLayout) {
  auto report = stats_report(sample_rows(), StatsOptions{});
  ASSERT_TRUE(report);
  EXPECT_EQ(*report,
            "5 incident(s) stopped (last 2026-01-04T10:00:00.000Z)\n"
            "\n"
            "BY RULE\n"
            "RULE      COUNT  LAST SEEN\n"
            "Big-rule      2  2026-01-03T10:00:00.000Z\n"
            "a-rule        2  2026-01-04T10:00:00.000Z\n"
            "zz            1  2026-01-01T00:00:00.000Z\n"
            "\n"
            "BY MODEL\n"
            "MODEL    COUNT  LAST SEEN\n"
            "opus         3  2026-01-02T10:00:00.000Z\n"
            "             1  2026-01-03T10:00:00.000Z\n"
            "unknown      1  2026-01-04T10:00:00.000Z\n"
            "\n"
            "BY PROJECT\n"
            "PROJECT            COUNT  LAST SEEN\n"
            "shop                   4  2026-01-04T10:00:00.000Z\n"
            "café-ünïcode-name      1  —");
}

// With no rows, the output is the headline alone, with no "(last …)" part and no sections,
// whatever dimension is asked for.
TEST(Dashboard, EmptyShowsOnlyTheHeadline) {
  EXPECT_EQ(*stats_report({}, StatsOptions{}), "0 incident(s) stopped");
  EXPECT_EQ(*stats_report({}, StatsOptions{.by = "engine"}), "0 incident(s) stopped");
  // A bound later than every row leaves nothing.
  EXPECT_EQ(*stats_report(sample_rows(), StatsOptions{.since = "2027"}), "0 incident(s) stopped");
}

// A single section has no title and no blank line. The COUNT column widens to the widest number:
// "123456" makes it 6, so the header reads " COUNT". When no row has ts, the headline shows "(last
// —)".
TEST(Dashboard, SectionTextWithoutTimestampsAndWideCounts) {
  std::vector<Row> rows(123456, row("r", "m", "p", std::nullopt));
  rows.push_back(row("a-much-longer-rule-id", "m", "p", std::nullopt));
  EXPECT_EQ(*stats_report(rows, StatsOptions{.by = "rule"}),
            "123457 incident(s) stopped (last —)\n"
            "RULE                    COUNT  LAST SEEN\n"
            "r                      123456  —\n"
            "a-much-longer-rule-id       1  —");
}

// The bound "2026-01-03" keeps the rows stamped Jan 3 and Jan 4 and drops the row without ts,
// leaving two groups of one each. The tie puts "Big-rule" first.
TEST(Dashboard, SinceKeepsRowsFromTheBoundOn) {
  auto section = group_by(sample_rows(), "rule", std::string("2026-01-03"));
  ASSERT_TRUE(section);
  EXPECT_EQ(section->total, 2u);
  EXPECT_EQ(section->first_seen, "2026-01-03T10:00:00.000Z");
  EXPECT_EQ(section->last_seen, "2026-01-04T10:00:00.000Z");
  ASSERT_EQ(section->groups.size(), 2u);
  EXPECT_EQ(section->groups[0], (Group{.key = "Big-rule",
                                       .last_seen = "2026-01-03T10:00:00.000Z",
                                       .first_seen = "2026-01-03T10:00:00.000Z",
                                       .count = 1}));
  EXPECT_EQ(section->groups[1].key, "a-rule");

  // Without a bound the row lacking "ts" counts, but never moves first or last seen.
  auto all = group_by(sample_rows(), "rule", std::nullopt);
  EXPECT_EQ(all->total, 5u);
  EXPECT_EQ(all->first_seen, "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(all->groups[0], (Group{.key = "Big-rule",
                                   .last_seen = "2026-01-03T10:00:00.000Z",
                                   .first_seen = "2026-01-03T10:00:00.000Z",
                                   .count = 2}));
}

// Names match exactly and are case-sensitive; both group_by and stats_report report an unknown one
// with the same message.
TEST(Dashboard, DimensionsAreExactLowerCaseNames) {
  EXPECT_EQ(dimension_list(), "rule|model|project|severity|engine|category");
  for (std::string_view name : kDimensions) EXPECT_TRUE(is_dimension(name)) << name;
  EXPECT_FALSE(is_dimension("Rule"));
  EXPECT_FALSE(is_dimension("ruleId"));
  EXPECT_EQ(group_by({}, "Rule", std::nullopt).error(), "unknown dimension: Rule");
  EXPECT_EQ(stats_report({}, StatsOptions{.by = "file"}).error(), "unknown dimension: file");
}

// A null severity groups as "unknown", and a group with no timestamps gets JSON null for lastSeen
// and firstSeen. Keys follow the order total, by, lastSeen, firstSeen, groups.
TEST(Dashboard, SectionJson) {
  std::vector<Row> rows = sample_rows();
  rows[1].severity = "critical";
  rows[3].severity = std::nullopt;
  EXPECT_EQ(*stats_report(rows, StatsOptions{.by = "severity", .json = true}),
            R"({
  "total": 5,
  "by": "severity",
  "lastSeen": "2026-01-04T10:00:00.000Z",
  "firstSeen": "2026-01-01T00:00:00.000Z",
  "groups": [
    {
      "key": "high",
      "count": 3,
      "lastSeen": "2026-01-03T10:00:00.000Z",
      "firstSeen": "2026-01-01T00:00:00.000Z"
    },
    {
      "key": "critical",
      "count": 1,
      "lastSeen": "2026-01-04T10:00:00.000Z",
      "firstSeen": "2026-01-04T10:00:00.000Z"
    },
    {
      "key": "unknown",
      "count": 1,
      "lastSeen": null,
      "firstSeen": null
    }
  ]
})");
}

// Builds the expected three empty sections in rule, model, project order. The top level has no
// "by" key.
TEST(Dashboard, DefaultJsonWhenEmpty) {
  std::string sections;
  for (const char* by : {"rule", "model", "project"}) {
    if (!sections.empty()) sections += ",\n";
    sections += std::string("    {\n      \"total\": 0,\n      \"by\": \"") + by +
                "\",\n      \"lastSeen\": null,\n      \"firstSeen\": null,\n"
                "      \"groups\": []\n    }";
  }
  EXPECT_EQ(*stats_report({}, StatsOptions{.json = true}),
            "{\n  \"total\": 0,\n  \"lastSeen\": null,\n  \"firstSeen\": null,\n"
            "  \"sections\": [\n" +
                sections + "\n  ]\n}");
}

TEST(Dashboard, DefaultJsonTakesTotalsFromTheRuleSection) {
  Dashboard d = default_dashboard(sample_rows(), std::nullopt);
  EXPECT_EQ(d.total, 5u);
  EXPECT_EQ(d.last_seen, "2026-01-04T10:00:00.000Z");
  EXPECT_EQ(d.first_seen, "2026-01-01T00:00:00.000Z");
  std::string json = dashboard_json(d);
  EXPECT_TRUE(
      json.starts_with("{\n  \"total\": 5,\n  \"lastSeen\": \"2026-01-04T10:00:00.000Z\",\n"
                       "  \"firstSeen\": \"2026-01-01T00:00:00.000Z\",\n  \"sections\": [\n"
                       "    {\n      \"total\": 5,\n      \"by\": \"rule\","))
      << json;
  EXPECT_NE(json.find("\"key\": \"café-ünïcode-name\""), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
