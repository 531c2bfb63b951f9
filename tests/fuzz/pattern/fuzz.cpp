// Rule patterns: the JavaScript-dialect rewrite, compilation, the literal analysis behind the
// prefilter and matching under the engine's limits. Input: flags on the first line, the pattern on
// the second, subject lines after it.
//
// Besides crashes it checks the prefilter's promise: a line the pattern matches holds one of the
// pattern's required literals (ASCII case folded when the pattern ignores case); that the
// linear-time screen of long lines finds something wherever the pattern matches; and that a long
// line searched window by window under a budget answers as one search does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/text.h"
#include "core/regex/js_pattern.h"
#include "core/regex/linear_filter.h"

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

bool holds_a_literal(std::string_view line, const tarnwick::CompiledPattern& p) {
  const std::string folded = p.ignore_case() ? lower(line) : std::string(line);
  return std::any_of(p.required_literals().begin(), p.required_literals().end(),
                     [&](const std::string& lit) { return folded.find(lit) != std::string::npos; });
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) return lines;
    start = nl + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> lines =
      split(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.size() < 2) return 0;
  auto compiled = tarnwick::compile_js_pattern(lines[1], lines[0]);
  if (!compiled) return 0;
  const auto screen = tarnwick::LinearFilter::build(compiled->engine_pattern(),
                                                    compiled->ignore_case(), compiled->multiline());
  for (size_t i = 2; i < lines.size(); ++i) {
    const bool valid = tarnwick::platform::is_valid_utf8(lines[i]);
    auto m = valid ? compiled->test_valid_utf8(lines[i]) : compiled->test(lines[i]);
    if (m == tarnwick::CompiledPattern::Match::yes && !compiled->required_literals().empty() &&
        !holds_a_literal(lines[i], *compiled)) {
      std::abort();  // the prefilter would have skipped a matching line
    }
    if (!valid) continue;
    if (m == tarnwick::CompiledPattern::Match::yes && screen && !screen->may_match(lines[i])) {
      std::abort();  // the screen would have ruled out a matching line
    }
    // Long enough to be searched in windows: the line repeated.
    std::string long_line(lines[i]);
    while (long_line.size() <= tarnwick::MatchBudget::kWindowedLineBytes) {
      long_line += ' ';
      long_line += lines[i];
    }
    const auto whole = compiled->test_valid_utf8(long_line);
    tarnwick::MatchBudget budget;
    const auto windowed = compiled->test_valid_utf8(long_line, budget);
    if (whole != tarnwick::CompiledPattern::Match::error && !budget.exhausted &&
        windowed != whole) {
      std::abort();  // the windows changed the answer
    }
  }
  return 0;
}
