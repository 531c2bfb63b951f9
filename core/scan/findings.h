#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan/regex_stage.h"
#include "core/scan/violation.h"

namespace tarnwick {

// A scan's findings in order: the regex stage's, kept compactly (a whole repository can hold tens
// of thousands, some on lines megabytes long), then the AST step's and the checkers' as
// violations. Filters read single fields; a violation is built only when it is needed.
class Findings {
 public:
  size_t size() const { return regex_.size() + rest_.size(); }
  bool empty() const { return size() == 0; }

  std::string_view id(size_t i) const;
  std::string_view severity(size_t i) const;
  std::string_view file(size_t i) const;
  std::string_view engine(size_t i) const;
  uint32_t line(size_t i) const;
  // The whole line; `scratch` holds it when it has to be read back.
  std::string_view full_line(size_t i, std::string& scratch) const;

  // The violation at `i`, built into `out` (whose buffers are reused).
  void get(size_t i, Violation& out) const;
  Violation operator[](size_t i) const;
  std::vector<Violation> to_vector() const;

  // The regex findings come first; the others follow in the order they are appended.
  void set_regex(RegexFindings regex) { regex_ = std::move(regex); }
  void append(std::vector<Violation> more);

 private:
  bool in_regex(size_t i) const { return i < regex_.size(); }
  const Violation& other(size_t i) const { return rest_[i - regex_.size()]; }

  RegexFindings regex_;
  std::vector<Violation> rest_;
};

}  // namespace tarnwick
