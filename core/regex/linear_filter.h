#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace tarnwick {

// A screen for long lines that answers in time linear in the line: the pattern widened to a
// language RE2 runs without backtracking and that holds every text the pattern matches. When the
// widened pattern finds nothing in a line, the pattern cannot match there either, whatever its
// backtracking would have cost; when it does find something, the pattern still decides.
//
// The widening drops look-around, word boundaries and possessiveness, reads a back-reference or a
// subroutine call as "any text" and `.` as any character. Anything whose meaning it does not
// follow exactly (Unicode class shorthands and properties, POSIX classes, verbs, recursion,
// conditionals, inline options other than i and s, ...) gives no widened pattern at all.
//
// `engine_pattern` is the text PCRE2 compiles (see rewrite_js_pattern), with `multiline` as its
// option; case-insensitivity is the caller's to pass to the screen.
struct WidenedPattern {
  std::string text;  // in RE2's syntax
  // Whether the pattern repeats "." without bound (outside look-around), as in `a.*b`: from every
  // start position that gets that far, a backtracking search reads to the end of the line.
  bool repeats_any_character = false;
};
std::optional<WidenedPattern> widen_for_linear_search(std::string_view engine_pattern,
                                                      bool multiline);

class LinearFilter {
 public:
  // The screen of a pattern, or null when it has none: no widened form, a form RE2 rejects, or a
  // program over kMaxProgramSize instructions.
  static std::unique_ptr<LinearFilter> build(std::string_view engine_pattern, bool ignore_case,
                                             bool multiline);
  ~LinearFilter();
  LinearFilter(const LinearFilter&) = delete;
  LinearFilter& operator=(const LinearFilter&) = delete;

  // False when the pattern cannot match anywhere in `text` (valid UTF-8).
  bool may_match(std::string_view text) const;

  // What a screen may cost on a line: RE2 runs a deterministic
  // automaton, and where that automaton outgrows its memory, a simulation whose cost per byte
  // grows with the program (about a nanosecond per instruction here), so the program is capped.
  static constexpr int kMaxProgramSize = 256;
  // The most `may_match` may take on a text of `bytes`: a nanosecond per instruction and byte.
  std::chrono::nanoseconds worst_cost(size_t bytes) const {
    return std::chrono::nanoseconds(int64_t{program_size_} * static_cast<int64_t>(bytes));
  }

 private:
  LinearFilter(std::unique_ptr<re2::RE2> re, int program_size);
  std::unique_ptr<re2::RE2> re_;
  int program_size_;
};

}  // namespace tarnwick
