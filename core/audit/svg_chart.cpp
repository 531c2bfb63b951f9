/*
 * Produces SVG markup as strings for the audit page charts. Callers map data values through a
 * Scale onto a Frame's plot edges, then make ticks from count_ticks values labelled with
 * tick_text. They pass those ticks to axes inside the element that open_svg starts. escape turns
 * every outside string into plain text, and coord gives every coordinate one decimal.
 */
#include "core/audit/svg_chart.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "core/platform/text.h"

namespace tarnwick::svg {

std::string escape(std::string_view text) {
  // Invalid UTF-8 is replaced before escaping byte by byte. Multi-byte characters pass unchanged
  // because none of their bytes is one of the five ASCII characters.
  const std::string valid = platform::lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string coord(double value) { return fmt::format("{:.1f}", value); }

double Scale::operator()(double value) const {
  if (hi == lo) return (from + to) / 2;
  // Example: lo 0, hi 10, from 270, to 14 (an inverted y axis) maps 5 to 270 + 0.5 × (−256) = 142.
  return from + (value - lo) / (hi - lo) * (to - from);
}

std::vector<double> count_ticks(double max) {
  constexpr double kTargetTicks = 5;
  // The !(max > 0) test catches zero, negatives and NaN, which would leave log10 undefined.
  if (!(max > 0)) max = 1;
  const double raw = max / kTargetTicks;
  // Example: max 37 gives raw 7.4, magnitude 1 and norm 7.4, so step 10 and top 40, with ticks 0,
  // 10, 20, 30, 40. Max 3 gives raw 0.6, magnitude 0.1 and step 1, so ticks 0 to 3.
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / magnitude;
  double step = norm <= 1 ? 1 : norm <= 2 ? 2 : norm <= 5 ? 5 : 10;
  // The step never falls below 1, so small maxima give fewer than five whole-number ticks.
  step = std::max(step * magnitude, 1.0);
  const double top = std::ceil(max / step) * step;
  std::vector<double> ticks;
  // The half-step slack keeps floating-point drift from dropping the top tick.
  for (double v = 0; v <= top + step / 2; v += step) ticks.push_back(v);
  return ticks;
}

std::string tick_text(double value) {
  // Whole values under 1e15 print as integers. Other values use the general format, so 2.5 prints
  // as "2.5".
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    return fmt::format("{}", static_cast<long long>(value));
  }
  return fmt::format("{:g}", value);
}

std::string axes(const Frame& frame, const std::vector<Tick>& x_ticks,
                 const std::vector<Tick>& y_ticks, std::string_view x_title,
                 std::string_view y_title) {
  const double left = frame.plot_left();
  const double right = frame.plot_right();
  const double top = frame.plot_top();
  const double bottom = frame.plot_bottom();
  std::string out = "<g class=\"axis\">";
  // Each y tick draws a grid line across the plot, a 4-unit mark left of the axis, and a
  // right-aligned label 7 units left of it.
  for (const Tick& tick : y_ticks) {
    out += fmt::format(
        "<line class=\"grid\" x1=\"{0}\" y1=\"{2}\" x2=\"{1}\" y2=\"{2}\"/>"
        "<line x1=\"{3}\" y1=\"{2}\" x2=\"{0}\" y2=\"{2}\"/>"
        "<text class=\"tick y\" x=\"{4}\" y=\"{2}\" text-anchor=\"end\" "
        "dominant-baseline=\"middle\">{5}</text>",
        coord(left), coord(right), coord(tick.at), coord(left - 4), coord(left - 7),
        escape(tick.label));
  }
  // Each x tick draws a mark 4 units below the plot and a centred label 17 units below it.
  for (const Tick& tick : x_ticks) {
    out += fmt::format(
        "<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>"
        "<text class=\"tick x\" x=\"{0}\" y=\"{3}\" text-anchor=\"middle\">{4}</text>",
        coord(tick.at), coord(bottom), coord(bottom + 4), coord(bottom + 17), escape(tick.label));
  }
  out += fmt::format("<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>", coord(left), coord(top),
                     coord(bottom));
  out += fmt::format("<line x1=\"{0}\" y1=\"{2}\" x2=\"{1}\" y2=\"{2}\"/>", coord(left),
                     coord(right), coord(bottom));
  // The x title sits 8 units above the frame's bottom edge. The y title is rotated −90° about the
  // point (14, middle of the plot).
  out += fmt::format("<text class=\"title\" x=\"{}\" y=\"{}\" text-anchor=\"middle\">{}</text>",
                     coord((left + right) / 2), coord(frame.height - 8), escape(x_title));
  const double middle = (top + bottom) / 2;
  out += fmt::format(
      "<text class=\"title\" x=\"14\" y=\"{0}\" text-anchor=\"middle\" "
      "transform=\"rotate(-90 14 {0})\">{1}</text>",
      coord(middle), escape(y_title));
  out += "</g>";
  return out;
}

// Width and height go through tick_text, so the default frame prints as "0 0 560 320".
std::string open_svg(const Frame& frame, std::string_view css_class, std::string_view label) {
  return fmt::format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"{}\" viewBox=\"0 0 {} {}\" role=\"img\" "
      "aria-label=\"{}\">",
      escape(css_class), tick_text(frame.width), tick_text(frame.height), escape(label));
}

}  // namespace tarnwick::svg
