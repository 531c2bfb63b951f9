#pragma once

#include <string>
#include <string_view>
#include <vector>

// Small building blocks for the charts of the audit page: text escaping, linear scales, "nice"
// tick values and the axes of a plot, as inline SVG.
namespace tarnwick::svg {

// `&`, `<`, `>`, `"` and `'` as character references, so outside text (paths, rule ids, author
// names) is only ever text, in element content and in attribute values alike. Invalid UTF-8 is
// replaced first.
std::string escape(std::string_view text);

// A coordinate for an attribute: one decimal.
std::string coord(double value);

// Maps [lo, hi] onto [from, to] (a degenerate domain maps everything to the middle).
struct Scale {
  double lo = 0;
  double hi = 1;
  double from = 0;
  double to = 1;
  double operator()(double value) const;
};

// Tick values from 0 up to the first "nice" value (1, 2 or 5 times a power of ten, at least 1
// apart) at or above `max`: about five of them, always at least two.
std::vector<double> count_ticks(double max);

// A tick's text: whole numbers without decimals.
std::string tick_text(double value);

// The drawing area of a chart inside its view box.
struct Frame {
  double width = 560;
  double height = 320;
  double left = 56;
  double right = 36;
  double top = 14;
  double bottom = 50;
  double plot_left() const { return left; }
  double plot_right() const { return width - right; }
  double plot_top() const { return top; }
  double plot_bottom() const { return height - bottom; }
};

struct Tick {
  double at = 0;  // a coordinate in the view box
  std::string label;
};

// The axes of a plot: light grid lines at the y ticks, both axis lines, the tick marks with their
// labels, and the axis titles (escaped here).
std::string axes(const Frame& frame, const std::vector<Tick>& x_ticks,
                 const std::vector<Tick>& y_ticks, std::string_view x_title,
                 std::string_view y_title);

// The opening tag of a chart: its view box, a class and an accessible name (escaped here).
std::string open_svg(const Frame& frame, std::string_view css_class, std::string_view label);

}  // namespace tarnwick::svg
