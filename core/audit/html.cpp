/*
 * Builds one self-contained HTML page from an AuditReport: a head with a content security policy
 * and an inline style sheet, three SVG charts (hotspots, baseline burn-down, incidents per rule
 * over time), then one table per report section and a list of skipped notices. Each chart is drawn
 * with the svg helpers (Frame, Scale, count_ticks, axes, coord) and wrapped in a figure by
 * audit_html. A chart with nothing to draw becomes an empty note instead. Every piece of report
 * text passes through escape before it reaches the page. Times are milliseconds since the epoch,
 * grouped into days of kMsPerDay.
 */
#include "core/audit/html.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "core/audit/svg_chart.h"
#include "core/platform/clock.h"
#include "core/stats/dashboard.h"
#include "core/stats/record.h"

namespace tarnwick {
namespace {

using svg::coord;
using svg::escape;

// Days are counted as whole blocks of this many milliseconds from the epoch; day_of applies no
// time zone offset.
constexpr int64_t kMsPerDay = 86'400'000;
// The rules with most incidents get a colour of their own; the rest share one.
constexpr size_t kRuleSeries = 8;
// More days than this and a bar stands for several days.
constexpr int64_t kMaxBars = 60;
// At most this many date labels along a time axis; both date_ticks and incident_chart use it.
constexpr int kDateTicks = 5;
constexpr double kPointRadius = 5;
// The text of the chart labels: an estimate of a character's width, and the line height.
constexpr double kCharWidth = 6.2;
constexpr double kLineHeight = 13;

// No script, and nothing may be fetched: the page works from a file, offline.
constexpr std::string_view kHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
)html";

// The classes s0 to s8 give a series its colour, as fill for SVG shapes and as background for
// legend swatches. That makes nine classes: kRuleSeries rules plus the shared "other rules" series
// at index 8.
constexpr std::string_view kStyle = R"css(<style>
body { font: 14px/1.45 system-ui, sans-serif; color: #1f2328; background: #fff;
       max-width: 1180px; margin: 24px auto; padding: 0 16px; }
h1 { font-size: 20px; margin: 0 0 16px; }
h2 { font-size: 16px; margin: 28px 0 8px; padding-bottom: 4px; border-bottom: 1px solid #d0d7de; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(520px, 1fr)); gap: 16px; }
figure { margin: 0; padding: 12px; border: 1px solid #d0d7de; border-radius: 6px; }
figcaption { font-weight: 600; margin-bottom: 6px; }
svg { display: block; width: 100%; height: auto; }
svg text { font-size: 11px; fill: #57606a; }
svg text.title { font-size: 12px; fill: #1f2328; }
.axis line { stroke: #8c959f; }
.axis line.grid { stroke: #eaeef2; }
.hotspot { fill: #0969da; fill-opacity: 0.75; stroke: #fff; }
.point text { fill: #1f2328; }
.burn-down { fill: none; stroke: #cf222e; stroke-width: 2; }
.snapshot { fill: #cf222e; }
.note { color: #57606a; font-size: 12px; margin: 6px 0 0; }
.empty { color: #57606a; font-style: italic; }
.legend { list-style: none; display: flex; flex-wrap: wrap; gap: 2px 14px; margin: 6px 0 0;
          padding: 0; font-size: 12px; }
.swatch { display: inline-block; width: 10px; height: 10px; margin-right: 5px; border-radius: 2px; }
table { border-collapse: collapse; width: 100%;
        font: 13px ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; }
td { padding: 3px 8px; border-bottom: 1px solid #eaeef2; white-space: pre-wrap; }
ul.notices { font: 13px ui-monospace, SFMono-Regular, Menlo, Consolas, monospace; }
.s0 { fill: #0072b2; background: #0072b2; } .s1 { fill: #e69f00; background: #e69f00; }
.s2 { fill: #009e73; background: #009e73; } .s3 { fill: #cc79a7; background: #cc79a7; }
.s4 { fill: #56b4e9; background: #56b4e9; } .s5 { fill: #d55e00; background: #d55e00; }
.s6 { fill: #f0e442; background: #f0e442; } .s7 { fill: #332288; background: #332288; }
.s8 { fill: #999999; background: #999999; }
</style>
)css";

// Takes the first ten characters of platform::timestamp_text as the label. The same time always
// gives the same label, and date_ticks relies on that to drop repeated labels.
std::string date_text(int64_t ms) {
  const std::chrono::system_clock::time_point t{std::chrono::milliseconds(ms)};
  return platform::timestamp_text(t).substr(0, 10);
}

// Floors rather than truncates, so a negative time falls on the earlier day: -1 ms gives -((1 +
// 86,399,999) / 86,400,000) = -1, where plain division would give 0. A time of 86,400,000 ms gives
// day 1.
int64_t day_of(int64_t ms) {
  return ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
}

// One tick per value, placed at the value's scaled position and labelled by svg::tick_text.
std::vector<svg::Tick> value_ticks(const std::vector<double>& values, const svg::Scale& scale) {
  std::vector<svg::Tick> ticks;
  for (double v : values) ticks.push_back(svg::Tick{.at = scale(v), .label = svg::tick_text(v)});
  return ticks;
}

std::string empty_note(std::string_view text) {
  return fmt::format("<p class=\"empty\">{}</p>", escape(text));
}

std::string figure(std::string_view id, std::string_view caption, std::string_view body) {
  return fmt::format("<figure id=\"{}\"><figcaption>{}</figcaption>{}</figure>\n", id,
                     escape(caption), body);
}

// Where a label sits: its left and right end and its baseline, in view box coordinates.
struct LabelBox {
  double left = 0;
  double right = 0;
  double y = 0;
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points. A two-byte "é" counts once, so multibyte paths do not get wider label estimates.
size_t char_count(std::string_view text) {
  return static_cast<size_t>(std::ranges::count_if(
      text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first baseline near the point, above it, then below, then further away, on which the label
// runs into no label placed before it.
LabelBox place_label(const std::vector<LabelBox>& placed, double left, double width, double cy) {
  // The first try puts the baseline 7 units above the point's centre.
  LabelBox box{.left = left, .right = left + width, .y = cy - 7};
  for (int step = 1;; ++step) {
    // Two labels collide when their horizontal ranges overlap and their baselines are less than
    // one line height apart.
    const bool clear = std::ranges::none_of(placed, [&](const LabelBox& other) {
      return box.left < other.right && other.left < box.right &&
             std::abs(box.y - other.y) < kLineHeight;
    });
    // After eight moves the last box tried is returned even if it still overlaps, so the loop
    // always ends.
    if (clear || step > 8) return box;
    // The distance grows by one line height every two steps, and the side alternates. Step 1 gives
    // away = 13 and a baseline at cy + 17 (below). Step 2 gives cy - 20 (above). Step 3 gives cy +
    // 30, and step 4 gives cy - 33.
    const double away = kLineHeight * ((step + 1) / 2);
    box.y = step % 2 == 1 ? cy + 4 + away : cy - 7 - away;
  }
}

// Both axes start at 0 and end at the last tick count_ticks returns for the largest size and the
// largest churn, so every point is scaled into the plot.
std::string hotspot_chart(const std::vector<HotspotFigure>& spots) {
  if (spots.empty()) return empty_note("no hotspots in the window");
  const svg::Frame frame;
  uint32_t max_loc = 0;
  uint32_t max_churn = 0;
  for (const HotspotFigure& spot : spots) {
    max_loc = std::max(max_loc, spot.loc);
    max_churn = std::max(max_churn, spot.churn);
  }
  const std::vector<double> xs = svg::count_ticks(max_loc);
  const std::vector<double> ys = svg::count_ticks(max_churn);
  const svg::Scale x{.lo = 0, .hi = xs.back(), .from = frame.plot_left(), .to = frame.plot_right()};
  const svg::Scale y{.lo = 0, .hi = ys.back(), .from = frame.plot_bottom(), .to = frame.plot_top()};
  std::string out = svg::open_svg(frame, "chart chart-hotspots", "Hotspots: churn against size");
  out += svg::axes(frame, value_ticks(xs, x), value_ticks(ys, y), "size (lines of code)",
                   "churn (commits in the window)");
  std::vector<LabelBox> placed;
  const double middle = (frame.plot_left() + frame.plot_right()) / 2;
  // Points are labelled in the order given, so an earlier spot claims its label room first and
  // later labels move around it.
  for (const HotspotFigure& spot : spots) {
    const double cx = x(spot.loc);
    const double cy = y(spot.churn);
    // A point on the right half of the plot gets its label to its left, anchored at the label's
    // end, so the text runs toward the middle.
    const bool label_left = cx > middle;
    const double width = kCharWidth * static_cast<double>(char_count(spot.path));
    const double lx = label_left ? cx - 8 : cx + 8;
    // For a left label the text ends at lx, so the collision box starts one estimated width before
    // it.
    const LabelBox box = place_label(placed, label_left ? lx - width : lx, width, cy);
    placed.push_back(box);
    const std::string path = escape(spot.path);
    // The circle's title holds the full figures, with the score rounded to a whole number; the
    // visible text is only the path.
    out += fmt::format(
        "<g class=\"point\"><circle class=\"hotspot\" cx=\"{}\" cy=\"{}\" r=\"{}\">"
        "<title>{} — churn={} loc={} score={}</title></circle>"
        "<text x=\"{}\" y=\"{}\" text-anchor=\"{}\">{}</text></g>",
        coord(cx), coord(cy), coord(kPointRadius), path, spot.churn, spot.loc,
        std::llround(spot.score), coord(lx), coord(box.y), label_left ? "end" : "start", path);
  }
  return out + "</svg>";
}

// Picks kDateTicks evenly spaced times from lo to hi, multiplying before dividing to keep integer
// precision: lo = 0 and hi = 4 days give ticks at days 0, 1, 2, 3 and 4. A label equal to the one
// before it is skipped, so a span of a few hours yields a single date label.
std::vector<svg::Tick> date_ticks(int64_t lo, int64_t hi, const svg::Scale& x) {
  std::vector<svg::Tick> ticks;
  for (int i = 0; i < kDateTicks; ++i) {
    const int64_t t = lo + (hi - lo) * i / (kDateTicks - 1);
    std::string label = date_text(t);
    if (!ticks.empty() && ticks.back().label == label) continue;
    ticks.push_back(svg::Tick{.at = x(static_cast<double>(t)), .label = std::move(label)});
  }
  return ticks;
}

std::string burn_down_chart(const std::vector<BaselineSnapshot>& history) {
  struct Point {
    int64_t ms;
    size_t entries;
  };
  std::vector<Point> points;
  for (const BaselineSnapshot& snapshot : history) {
    // A snapshot whose committed time parse_started_at cannot read is left out; the note after the
    // chart counts these.
    if (std::optional<int64_t> ms = parse_started_at(snapshot.committed)) {
      points.push_back(Point{*ms, snapshot.entries});
    }
  }
  if (points.empty()) return empty_note("no baseline history to draw");
  // A stable sort keeps snapshots with the same time in history order, so the line visits them as
  // given.
  std::ranges::stable_sort(points, [](const Point& a, const Point& b) { return a.ms < b.ms; });
  int64_t lo = points.front().ms;
  int64_t hi = points.back().ms;
  // When all snapshots share one time, the range is widened by a day on each side. This gives the
  // x scale a nonzero width and puts the points in the middle.
  if (lo == hi) {
    lo -= kMsPerDay;
    hi += kMsPerDay;
  }
  size_t max_entries = 0;
  for (const Point& point : points) max_entries = std::max(max_entries, point.entries);
  const svg::Frame frame;
  const std::vector<double> ys = svg::count_ticks(static_cast<double>(max_entries));
  const svg::Scale x{.lo = static_cast<double>(lo),
                     .hi = static_cast<double>(hi),
                     .from = frame.plot_left(),
                     .to = frame.plot_right()};
  const svg::Scale y{.lo = 0, .hi = ys.back(), .from = frame.plot_bottom(), .to = frame.plot_top()};
  std::string out = svg::open_svg(frame, "chart chart-burn-down", "Baseline burn-down");
  out += svg::axes(frame, date_ticks(lo, hi, x), value_ticks(ys, y), "commit date",
                   "baseline entries");
  std::string line;
  std::string dots;
  for (const Point& point : points) {
    const std::string cx = coord(x(static_cast<double>(point.ms)));
    const std::string cy = coord(y(static_cast<double>(point.entries)));
    // Coordinates are joined as "x,y x,y ..." for the polyline's points attribute.
    if (!line.empty()) line += ' ';
    line += cx + "," + cy;
    dots += fmt::format(
        "<circle class=\"snapshot\" cx=\"{}\" cy=\"{}\" r=\"3.5\"><title>{}: {} entries</title>"
        "</circle>",
        cx, cy, date_text(point.ms), point.entries);
  }
  out += fmt::format("<polyline class=\"burn-down\" points=\"{}\"/>", line) + dots + "</svg>";
  if (points.size() < history.size()) {
    out += fmt::format("<p class=\"note\">{} commit(s) with an unreadable date are not drawn</p>",
                       history.size() - points.size());
  }
  return out;
}

// Incidents per rule and per bar of one or more days.
struct IncidentBars {
  std::vector<std::string> series;  // rule ids, then possibly "other rules"
  std::vector<uint32_t> totals;     // per series
  int64_t first_day = 0;
  // Whole days per bar, chosen so the span fits in at most kMaxBars bars.
  int64_t days_per_bar = 1;
  std::vector<std::vector<uint32_t>> counts;  // [bar][series]
  // Rows with no time, or a time parse_started_at cannot read.
  size_t undated = 0;
};

IncidentBars incident_bars(const std::vector<Row>& rows) {
  IncidentBars bars;
  std::vector<Row> dated;
  std::vector<int64_t> days;
  for (const Row& row : rows) {
    // A row without ts counts as undated, just like a row whose ts cannot be parsed.
    std::optional<int64_t> ms = row.ts ? parse_started_at(*row.ts) : std::nullopt;
    if (!ms) {
      ++bars.undated;
      continue;
    }
    dated.push_back(row);
    days.push_back(day_of(*ms));
  }
  if (dated.empty()) return bars;
  // The series follow the stats dashboard's order of rules: most incidents first.
  std::map<std::string, size_t> series_of;
  const std::expected<Section, std::string> by_rule = group_by(dated, "rule", std::nullopt);
  // When grouping fails or finds no rule, the bars stay empty and incident_chart shows its empty
  // note.
  if (!by_rule || by_rule->groups.empty()) return bars;
  for (const Group& group : by_rule->groups) {
    // Only the first kRuleSeries rules get a series of their own. With ten rules, series 0 to 7
    // are the top eight and series 8 is "other rules", shared by the two left out of series_of.
    if (bars.series.size() == kRuleSeries) {
      bars.series.emplace_back("other rules");
      break;
    }
    series_of[group.key] = bars.series.size();
    bars.series.push_back(group.key);
  }
  bars.totals.assign(bars.series.size(), 0);
  const auto [first, last] = std::ranges::minmax(days);
  // The span counts both end days, so incidents on a single day give a span of 1.
  const int64_t span = last - first + 1;
  bars.first_day = first;
  // Rounds up: a span of 60 days gives 1 day a bar, 61 gives 2, 150 gives 3. The bar count rounds
  // up too: 61 days at 2 a bar makes 31 bars.
  bars.days_per_bar = (span + kMaxBars - 1) / kMaxBars;
  bars.counts.assign(static_cast<size_t>((span + bars.days_per_bar - 1) / bars.days_per_bar),
                     std::vector<uint32_t>(bars.series.size(), 0));
  for (size_t i = 0; i < dated.size(); ++i) {
    // A row without a rule id is looked up as "unknown".
    const auto found = series_of.find(dated[i].rule_id.value_or("unknown"));
    const size_t s = found == series_of.end() ? bars.series.size() - 1 : found->second;
    // With two days a bar, an incident on day first + 5 goes into bar 2.
    const size_t bar = static_cast<size_t>((days[i] - first) / bars.days_per_bar);
    ++bars.counts[bar][s];
    ++bars.totals[s];
  }
  return bars;
}

std::string incident_chart(const std::vector<Row>& rows) {
  const IncidentBars bars = incident_bars(rows);
  if (bars.counts.empty()) return empty_note("no incident with a time to draw");
  // The y axis is sized to the tallest stacked sum, not to the largest single series, so every
  // stack fits.
  uint32_t tallest = 0;
  for (const std::vector<uint32_t>& bar : bars.counts) {
    uint32_t sum = 0;
    for (uint32_t n : bar) sum += n;
    tallest = std::max(tallest, sum);
  }
  const svg::Frame frame;
  const std::vector<double> ys = svg::count_ticks(tallest);
  const svg::Scale y{.lo = 0, .hi = ys.back(), .from = frame.plot_bottom(), .to = frame.plot_top()};
  const double slot =
      (frame.plot_right() - frame.plot_left()) / static_cast<double>(bars.counts.size());
  // Each bar gets an equal slot and fills 80% of it, but never less than one unit. (slot - width)
  // / 2 below centres the bar in its slot.
  const double width = std::max(slot * 0.8, 1.0);
  // The first day of a bar, converted back from a day number to milliseconds since the epoch.
  auto bar_start = [&](size_t bar) {
    return (bars.first_day + static_cast<int64_t>(bar) * bars.days_per_bar) * kMsPerDay;
  };
  // The range is inclusive: a three-day bar starting on day d is titled with day d and day d + 2.
  auto bar_dates = [&](size_t bar) {
    if (bars.days_per_bar == 1) return date_text(bar_start(bar));
    return fmt::format("{} – {}", date_text(bar_start(bar)),
                       date_text(bar_start(bar) + (bars.days_per_bar - 1) * kMsPerDay));
  };

  std::vector<svg::Tick> x_ticks;
  // Labels every ceil(bars / kDateTicks)-th bar: 31 bars give every = 7, so bars 0, 7, 14, 21 and
  // 28 are labelled at their slot centres.
  const size_t every = (bars.counts.size() + kDateTicks - 1) / kDateTicks;
  for (size_t bar = 0; bar < bars.counts.size(); bar += every) {
    x_ticks.push_back(svg::Tick{.at = frame.plot_left() + slot * (static_cast<double>(bar) + 0.5),
                                .label = date_text(bar_start(bar))});
  }
  std::string out = svg::open_svg(frame, "chart chart-incidents", "Incidents over time by rule");
  out += svg::axes(frame, x_ticks, value_ticks(ys, y),
                   bars.days_per_bar == 1 ? "day" : fmt::format("{} days a bar", bars.days_per_bar),
                   "incidents");
  // Each bar stacks its series bottom up in series order. below holds the height already filled,
  // and y(below) - top is positive because the y scale runs from plot_bottom up to plot_top.
  for (size_t bar = 0; bar < bars.counts.size(); ++bar) {
    const double left = frame.plot_left() + slot * static_cast<double>(bar) + (slot - width) / 2;
    uint32_t below = 0;
    for (size_t s = 0; s < bars.series.size(); ++s) {
      const uint32_t n = bars.counts[bar][s];
      // A rule with no incidents in this bar gets no rectangle.
      if (n == 0) continue;
      const double top = y(below + n);
      out += fmt::format(
          "<rect class=\"incident s{}\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\">"
          "<title>{}: {} — {} incident(s)</title></rect>",
          s, coord(left), coord(top), coord(width), coord(y(below) - top), bar_dates(bar),
          escape(bars.series[s]), n);
      below += n;
    }
  }
  // The legend lists every series with its total, and its swatch class matches the rectangles'
  // class.
  out += "</svg><ul class=\"legend\">";
  for (size_t s = 0; s < bars.series.size(); ++s) {
    out += fmt::format("<li><span class=\"swatch s{}\"></span>{} ({})</li>", s,
                       escape(bars.series[s]), bars.totals[s]);
  }
  out += "</ul>";
  if (bars.undated > 0) {
    out += fmt::format("<p class=\"note\">{} incident(s) without a time are not drawn</p>",
                       bars.undated);
  }
  return out;
}

// Each report line becomes one escaped table row. A section without lines still shows its heading,
// with a placeholder.
std::string section_html(const AuditSection& section) {
  std::string out = fmt::format("<section class=\"report\"><h2>{}</h2>\n", escape(section.title));
  if (section.lines.empty()) {
    out += "<p class=\"empty\">(nothing to report)</p>\n";
  } else {
    out += "<table><tbody>\n";
    for (const std::string& line : section.lines) {
      out += fmt::format("<tr><td>{}</td></tr>\n", escape(line));
    }
    out += "</tbody></table>\n";
  }
  return out + "</section>\n";
}

}  // namespace

// The page is built in this order: head and policy, title, style, heading, the three chart
// figures, the report sections, and a Skipped section only when there are notices.
std::string audit_html(const AuditReport& report) {
  std::string page(kHead);
  // The report header serves as both the page title and the h1, escaped each time.
  page += fmt::format("<title>{}</title>\n", escape(report.header));
  page += kStyle;
  page +=
      fmt::format("</head>\n<body>\n<h1>{}</h1>\n<div class=\"charts\">\n", escape(report.header));
  page += figure("hotspot-chart", "Hotspots: churn against size",
                 hotspot_chart(report.figures.hotspots));
  page +=
      figure("burn-down-chart", "Baseline burn-down", burn_down_chart(report.figures.burn_down));
  page += figure("incident-chart", "Incidents over time by rule",
                 incident_chart(report.figures.incidents));
  page += "</div>\n";
  for (const AuditSection& section : report.sections) page += section_html(section);
  if (!report.notices.empty()) {
    page += "<section class=\"report\" id=\"skipped\"><h2>Skipped</h2>\n<ul class=\"notices\">\n";
    for (const std::string& notice : report.notices) {
      page += fmt::format("<li>{}</li>\n", escape(notice));
    }
    page += "</ul>\n</section>\n";
  }
  return page + "</body>\n</html>\n";
}

}  // namespace tarnwick
