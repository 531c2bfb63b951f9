/*
 * Unit tests for audit_html, which turns an AuditReport into one HTML page with SVG charts. Each
 * test fills the report's header, sections, notices and figures by hand, then searches the page
 * text. The tests cover escaping of outside text, one chart mark per data point, incidents grouped
 * by rule and day, what an empty report prints, and the tick values svg::count_ticks picks.
 */
#include "core/audit/html.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/audit/svg_chart.h"

namespace tarnwick {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Overlapping hits count too, because each search restarts one byte after the last hit: "aa"
// occurs twice in "aaa".
size_t count(std::string_view text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A row with only the rule and the time set.
Row incident(std::string rule, std::string ts) {
  Row row;
  row.rule_id = std::move(rule);
  row.ts = std::move(ts);
  return row;
}

// What the page may hold only through escaping: a script, an element from an attribute value, an
// attribute broken out of its quotes.
TEST(AuditHtml, OutsideTextIsEscapedEverywhere) {
  AuditReport report;
  report.header = "TARNWICK AUDIT — a<b & c — window 90d";
  report.sections = {
      {"Hotspots (churn x size)", {"1. src/<script>alert(1)</script>.ts  churn=2 loc=3"}},
      {"Knowledge concentration", {"src/ui: Eve \"<e@x>\" & 'Co' 100% (5 commits)"}}};
  report.notices = {"module graph skipped (<b>broken</b>)"};
  // The path holds all five characters that need escaping.
  report.figures.hotspots = {
      {.path = "src/<script>alert(1)</script>\"'&.ts", .churn = 2, .loc = 3, .score = 6}};
  report.figures.incidents = {
      incident("x\"><img src=x onerror=alert(1)>", "2026-03-01T10:00:00.000Z")};

  const std::string page = audit_html(report);
  EXPECT_THAT(page, Not(HasSubstr("<script")));
  EXPECT_THAT(page, Not(HasSubstr("<img")));
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
  EXPECT_THAT(page, HasSubstr("<h1>TARNWICK AUDIT — a&lt;b &amp; c — window 90d</h1>"));
  // <, >, a double quote, a single quote and & each become an entity.
  EXPECT_THAT(page, HasSubstr("src/&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;.ts"));
  EXPECT_THAT(page, HasSubstr("Eve &quot;&lt;e@x&gt;&quot; &amp; &#39;Co&#39;"));
  EXPECT_THAT(page, HasSubstr("x&quot;&gt;&lt;img src=x onerror=alert(1)&gt; (1)"));
  EXPECT_THAT(page, HasSubstr("<li>module graph skipped (&lt;b&gt;broken&lt;/b&gt;)</li>"));
  // An invalid byte is replaced by U+FFFD, which is EF BF BD in UTF-8, rather than passed through.
  EXPECT_EQ(svg::escape("caf\xff"), "caf\xEF\xBF\xBD");
}

TEST(AuditHtml, ChartsHoldOneMarkPerDataPoint) {
  AuditReport report;
  report.header = "TARNWICK AUDIT — shop — window 90d";
  // Two hotspots share churn, size and score, yet each gets its own circle and label.
  report.figures.hotspots = {{.path = "src/a.ts", .churn = 5, .loc = 40, .score = 800},
                             {.path = "src/b.ts", .churn = 2, .loc = 10, .score = 20},
                             {.path = "src/c.ts", .churn = 2, .loc = 10, .score = 20}};
  // One of the four commits has an unreadable date, so the line has three points and a note counts
  // the dropped commit.
  report.figures.burn_down = {{.committed = "2026-01-01T00:00:00+00:00", .entries = 9},
                              {.committed = "not a date", .entries = 7},
                              {.committed = "2026-02-01T00:00:00Z", .entries = 4},
                              {.committed = "2026-03-01T00:00:00Z", .entries = 1}};
  // Two days; rule x on both, y on the second, and one row without a time.
  report.figures.incidents = {
      incident("x", "2026-03-01T10:00:00.000Z"), incident("x", "2026-03-03T09:00:00.000Z"),
      incident("y", "2026-03-03T11:00:00.000Z"), incident("x", "2026-03-03T12:00:00.000Z"), Row{}};

  const std::string page = audit_html(report);
  EXPECT_EQ(count(page, "<circle class=\"hotspot\""), 3u);
  for (const char* path : {"src/a.ts", "src/b.ts", "src/c.ts"}) {
    EXPECT_THAT(page, HasSubstr(fmt::format("<title>{} — churn=", path)));
    EXPECT_THAT(page, HasSubstr(fmt::format(">{}</text>", path)));
  }
  EXPECT_THAT(page, HasSubstr("<title>src/a.ts — churn=5 loc=40 score=800</title>"));

  EXPECT_EQ(count(page, "<polyline class=\"burn-down\""), 1u);
  // Reads the page's first points attribute and counts its commas, one per x,y pair.
  const size_t points = page.find("points=\"") + 8;
  const std::string coords = page.substr(points, page.find('"', points) - points);
  EXPECT_EQ(count(coords, ","), 3u) << coords;
  EXPECT_EQ(count(page, "<circle class=\"snapshot\""), 3u);
  // Titles show only the date part of the commit time.
  EXPECT_THAT(page, HasSubstr("<title>2026-03-01: 1 entries</title>"));
  EXPECT_THAT(page, HasSubstr("1 commit(s) with an unreadable date are not drawn"));

  // One bar per day over three days: x on the 1st, x and y stacked on the 3rd.
  EXPECT_EQ(count(page, "<rect class=\"incident"), 3u);
  EXPECT_THAT(page, HasSubstr("<title>2026-03-03: x — 2 incident(s)</title>"));
  EXPECT_THAT(page, HasSubstr("<title>2026-03-03: y — 1 incident(s)</title>"));
  EXPECT_THAT(page, HasSubstr("<title>2026-03-01: x — 1 incident(s)</title>"));
  // Legend counts are totals per rule over all days: x has three incidents.
  EXPECT_THAT(page, HasSubstr("<span class=\"swatch s0\"></span>x (3)</li>"));
  EXPECT_THAT(page, HasSubstr("<span class=\"swatch s1\"></span>y (1)</li>"));
  EXPECT_THAT(page, HasSubstr("1 incident(s) without a time are not drawn"));
  // Axes with tick labels: dates under the time charts, counts beside every chart.
  EXPECT_THAT(page, HasSubstr(">2026-01-01</text>"));
  EXPECT_THAT(page, HasSubstr(">2026-03-03</text>"));
  EXPECT_GE(count(page, "class=\"tick y\""), 6u);

  // Self-contained: nothing to fetch, nothing to run.
  for (const char* outside : {"<script", "src=", "href=", "url(", "@import"}) {
    EXPECT_THAT(page, Not(HasSubstr(outside))) << outside;
  }
}

TEST(AuditHtml, ManyRulesAndLongSpans) {
  AuditReport report;
  // Ten rules on one day, then one more incident 119 days later: nine series (eight rules and the
  // rest), and bars of two days each.
  for (int i = 0; i < 10; ++i) {
    // Rule i gets 11 − i incidents, from 11 for rule-0 down to 2 for rule-9, 65 in all on the
    // first day.
    for (int n = 0; n <= 10 - i; ++n) {
      report.figures.incidents.push_back(
          incident(fmt::format("rule-{}", i), "2026-01-01T08:00:00.000Z"));
    }
  }
  report.figures.incidents.push_back(incident("rule-0", "2026-04-30T08:00:00.000Z"));
  const std::string page = audit_html(report);
  // Eight rule series plus "other rules", where rule-8 (3) and rule-9 (2), the two smallest, add
  // up to 5; rule-0 has 11 + 1 = 12.
  EXPECT_EQ(count(page, "<li><span class=\"swatch"), 9u);
  EXPECT_THAT(page, HasSubstr("<span class=\"swatch s0\"></span>rule-0 (12)</li>"));
  EXPECT_THAT(page, HasSubstr("<span class=\"swatch s8\"></span>other rules (5)</li>"));
  EXPECT_THAT(page, HasSubstr(">2 days a bar</text>"));
  // With two days per bar, the last day shares its bar with the day before, so the title shows a
  // range.
  EXPECT_THAT(page, HasSubstr("<title>2026-04-29 – 2026-04-30: rule-0 — 1 incident(s)</title>"));
  // Nine stacked rects on the first bar and one for rule-0 on the last make ten.
  EXPECT_EQ(count(page, "<rect class=\"incident"), 10u);
}

TEST(AuditHtml, EmptySectionsAndChartsSaySo) {
  AuditReport report;
  report.header = "TARNWICK AUDIT — shop — window 90d";
  report.sections = {{"Module shape", {}},
                     {"Exemptions & checker health", {"active suppressions: 0"}}};
  report.notices = {"hotspots skipped (no git history)", "co-change skipped (no git history)"};
  // A row with no time leaves the incident chart nothing to draw.
  report.figures.incidents = {Row{}};

  const std::string page = audit_html(report);
  EXPECT_THAT(page, HasSubstr("<h2>Module shape</h2>\n<p class=\"empty\">(nothing to report)</p>"));
  EXPECT_THAT(page, HasSubstr("<h2>Exemptions &amp; checker health</h2>\n<table><tbody>\n"
                              "<tr><td>active suppressions: 0</td></tr>"));
  EXPECT_THAT(page, HasSubstr("<p class=\"empty\">no hotspots in the window</p>"));
  EXPECT_THAT(page, HasSubstr("<p class=\"empty\">no baseline history to draw</p>"));
  EXPECT_THAT(page, HasSubstr("<p class=\"empty\">no incident with a time to draw</p>"));
  EXPECT_THAT(page, HasSubstr("<h2>Skipped</h2>\n<ul class=\"notices\">\n"
                              "<li>hotspots skipped (no git history)</li>\n"
                              "<li>co-change skipped (no git history)</li>\n</ul>"));
  // With every figure empty, no SVG is emitted at all.
  EXPECT_THAT(page, Not(HasSubstr("<svg")));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n"));
  EXPECT_TRUE(page.ends_with("</html>\n"));

  report.notices.clear();
  // The Skipped heading appears only when there are notices.
  EXPECT_THAT(audit_html(report), Not(HasSubstr("Skipped")));
}

TEST(AuditHtml, CountTicks) {
  // Ticks run from 0 in round steps up to at least the maximum: 7 gives a step of 2 ending at 8,
  // 1234 a step of 500 ending at 1500, and a maximum of 0 still gets a 0–1 axis.
  EXPECT_EQ(svg::count_ticks(0), (std::vector<double>{0, 1}));
  EXPECT_EQ(svg::count_ticks(3), (std::vector<double>{0, 1, 2, 3}));
  EXPECT_EQ(svg::count_ticks(7), (std::vector<double>{0, 2, 4, 6, 8}));
  EXPECT_EQ(svg::count_ticks(40), (std::vector<double>{0, 10, 20, 30, 40}));
  EXPECT_EQ(svg::count_ticks(1234), (std::vector<double>{0, 500, 1000, 1500}));
  EXPECT_EQ(svg::tick_text(1500), "1500");
}

}  // namespace
}  // namespace tarnwick
