#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/glob.h"

namespace re2 {
class RE2;
}

namespace tarnwick {

// A glob list matched with a single expression, the translations of its globs as alternatives.
// Same answers as GlobList, one compilation and one match per path instead of one per glob (a
// rule with twenty include globs is tested against every file of a scan). The expression is
// compiled on the first match, once, whichever thread asks: a single-file run only pays for the
// lists of rules that found something to test in the file.
class GlobUnion {
 public:
  explicit GlobUnion(std::vector<std::string> globs);
  GlobUnion(const GlobUnion&) = delete;
  GlobUnion& operator=(const GlobUnion&) = delete;
  ~GlobUnion();

  bool matches_any(std::string_view path) const;

 private:
  void compile() const;

  std::vector<std::string> globs_;
  mutable std::once_flag compiled_;
  mutable std::unique_ptr<re2::RE2> combined_;  // null: empty list, or see fallback_
  mutable std::unique_ptr<GlobList> fallback_;  // used when the union itself does not compile
};

}  // namespace tarnwick
