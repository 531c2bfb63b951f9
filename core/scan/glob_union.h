#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/glob.h"

namespace re2 {
class RE2;
}

namespace tarnwick {

// A glob list matched with a single expression: the translations of the globs that compile, as
// alternatives. Same answers as GlobList, one match per path instead of one per glob (a rule with
// twenty include globs is tested against every file of a scan).
class GlobUnion {
 public:
  explicit GlobUnion(const std::vector<std::string>& globs);
  GlobUnion(GlobUnion&&) noexcept;
  GlobUnion& operator=(GlobUnion&&) noexcept;
  ~GlobUnion();

  bool matches_any(std::string_view path) const;

 private:
  std::unique_ptr<re2::RE2> combined_;  // null: nothing compiles, or see fallback_
  std::unique_ptr<GlobList> fallback_;  // used when the union itself does not compile
};

}  // namespace tarnwick
