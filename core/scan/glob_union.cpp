#include "core/scan/glob_union.h"

#include <re2/re2.h>

namespace tarnwick {

namespace {

RE2::Options quiet() {
  RE2::Options options;
  options.set_log_errors(false);
  return options;
}

}  // namespace

GlobUnion::GlobUnion(const std::vector<std::string>& globs) {
  std::string alternatives;
  for (const std::string& glob : globs) {
    std::string regex = glob_to_regex(glob);
    // A glob that does not compile matches nothing; leaving it out keeps that.
    if (!RE2(regex, quiet()).ok()) continue;
    if (!alternatives.empty()) alternatives += '|';
    alternatives += "(?:" + regex + ")";
  }
  if (alternatives.empty()) return;
  combined_ = std::make_unique<RE2>(alternatives, quiet());
  if (!combined_->ok()) {
    combined_.reset();
    fallback_ = std::make_unique<GlobList>(globs);
  }
}

GlobUnion::GlobUnion(GlobUnion&&) noexcept = default;
GlobUnion& GlobUnion::operator=(GlobUnion&&) noexcept = default;
GlobUnion::~GlobUnion() = default;

bool GlobUnion::matches_any(std::string_view path) const {
  if (combined_) return RE2::PartialMatch(path, *combined_);
  return fallback_ && fallback_->matches_any(path);
}

}  // namespace tarnwick
