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

GlobUnion::GlobUnion(std::vector<std::string> globs) : globs_(std::move(globs)) {}

GlobUnion::~GlobUnion() = default;

void GlobUnion::compile() const {
  if (globs_.empty()) return;
  std::string alternatives;
  for (const std::string& glob : globs_) {
    if (!alternatives.empty()) alternatives += '|';
    alternatives += "(?:" + glob_to_regex(glob) + ")";
  }
  combined_ = std::make_unique<RE2>(alternatives, quiet());
  // One glob that does not compile spoils the union; the list then matches glob by glob, that
  // glob matching nothing.
  if (!combined_->ok()) {
    combined_.reset();
    fallback_ = std::make_unique<GlobList>(globs_);
  }
}

bool GlobUnion::matches_any(std::string_view path) const {
  std::call_once(compiled_, [this] { compile(); });
  if (combined_) return RE2::PartialMatch(path, *combined_);
  return fallback_ && fallback_->matches_any(path);
}

}  // namespace tarnwick
