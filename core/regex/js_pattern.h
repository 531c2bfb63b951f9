#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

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
