#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// How much processor time one rule may spend matching one file, over all the lines it tests
// there: kPerRuleAndFile, and kPerMebibyte more for every mebibyte of the file, so that a rule
// whose work grows with the file but no faster (one pass over a line of megabytes for every
// candidate position, say) is not stopped on a big bundle. The engine's step limit bounds one
// attempt at one start position, but a pattern that costs a little at every start position is still
// quadratic in a long line (a minified bundle's line holds megabytes), and comparing a
// back-reference is work the engine does not count as steps. So a line longer than
// kWindowedLineBytes is searched in windows of start positions that grow while they are cheap, with
// the clock read between them (and, for a pattern with back-references, between items of the match
// as well). A shorter line's worst case is bounded by its length; the clock is read once a rule has
// tested kUntimedBytes of them since the last reading. The time is the thread's processor time from
// the first reading, so a caller runs one rule's tests on a file back to back. A long line is also
// screened in one pass (see LinearFilter): where the widened pattern finds nothing, the answer is
// no, whatever the windows would have cost.
struct MatchBudget {
  static constexpr std::chrono::milliseconds kPerRuleAndFile{250};
  static constexpr std::chrono::milliseconds kPerMebibyte{250};
  static constexpr size_t kWindowedLineBytes = 4096;
  static constexpr uint64_t kUntimedBytes = 8 * 1024;

  explicit MatchBudget(std::chrono::nanoseconds allowance = kPerRuleAndFile)
      : allowance(allowance) {}
  // The budget for a file of `bytes`, `base` and kPerMebibyte per mebibyte.
  static MatchBudget for_file(size_t bytes, std::chrono::nanoseconds base = kPerRuleAndFile) {
    return MatchBudget(base + kPerMebibyte * static_cast<int64_t>(bytes) / (int64_t{1} << 20));
  }

  std::chrono::nanoseconds allowance;
  // The thread's processor time at the first reading for this rule and file.
  std::optional<std::chrono::nanoseconds> started;
  // Untimed work since the last reading: a unit per byte of a short line and 16 per line, 8 per
  // callout.
  uint64_t untimed = 0;
  // Set once the allowance is spent or the engine stopped at one of its limits; every later test
  // with this budget answers `Match::error` without matching.
  bool exhausted = false;
};

// A rule pattern compiled from the JavaScript-like dialect of rule packs. Immutable after
// compilation; `test` may be called from any thread.
class CompiledPattern {
 public:
  enum class Match { yes, no, error };

  CompiledPattern(CompiledPattern&&) noexcept;
  CompiledPattern& operator=(CompiledPattern&&) noexcept;
  ~CompiledPattern();

  // Whether the pattern matches anywhere in `line`. Hitting the backtracking limit is `error`,
  // which callers treat as no match.
  Match test(std::string_view line) const;
  bool matches(std::string_view line) const { return test(line) == Match::yes; }
  // As `test`, for a line the caller has already checked to be valid UTF-8 (for example once per
  // file); skips the engine's own check. Passing invalid UTF-8 here is undefined behaviour.
  Match test_valid_utf8(std::string_view line) const;
  // As `test_valid_utf8`, drawing on `budget`: a matching error of any kind, or running out of
  // the budget, exhausts it and answers `error`.
  Match test_valid_utf8(std::string_view line, MatchBudget& budget) const;
  // As `test`, drawing on `budget` in the same way.
  Match test(std::string_view line, MatchBudget& budget) const;
  // As `test`, with the engine's message for a matching error: "Error executing regex: {}".
  std::expected<bool, std::string> search(std::string_view line) const;

  // The pattern text handed to the engine (see rewrite_js_pattern) and the kept flags.
  const std::string& engine_pattern() const;
  bool ignore_case() const;
  bool multiline() const;
  bool dot_all() const;
  // Texts one of which every match contains (see required_literals in core/regex/literals.h): a
  // line holding none of them cannot match. Empty when nothing could be proven. With
  // `ignore_case()` they are ASCII lower case and compare ASCII-case-insensitively.
  const std::vector<std::string>& required_literals() const;
  // Whether the pattern runs as machine code (PCRE2 JIT); compiles it now if it has not been yet
  // (a pattern is otherwise compiled to machine code on its first test).
  bool jit_compiled() const;

  struct Impl;

 private:
  friend std::expected<CompiledPattern, std::string> compile_js_pattern(std::string_view,
                                                                        std::string_view);
  explicit CompiledPattern(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Compiles `pattern` with JavaScript `flags`. Errors read "Parsing error at position {}: {}",
// "Error compiling regex: {}".
std::expected<CompiledPattern, std::string> compile_js_pattern(std::string_view pattern,
                                                               std::string_view flags);

// The pattern text handed to the engine after the escape and class-shorthand rewrites.
std::string rewrite_js_pattern(std::string_view pattern, std::string_view flags);

}  // namespace tarnwick
