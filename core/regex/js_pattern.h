#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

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
