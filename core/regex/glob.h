#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The anchored regular expression a glob stands for ("**/" any directory levels, "**" anything,
// "*" anything within one segment; "?" keeps its regular-expression meaning).
std::string glob_to_regex(std::string_view glob);

// A list of globs compiled once; a glob that does not compile matches nothing.
class GlobList {
 public:
  GlobList();
  explicit GlobList(const std::vector<std::string>& globs);
  GlobList(GlobList&&) noexcept;
  GlobList& operator=(GlobList&&) noexcept;
  ~GlobList();

  bool empty() const { return size_ == 0; }
  // True when `path` matches at least one glob (tried in list order).
  bool matches_any(std::string_view path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t size_ = 0;
};

// One-off form: compiles `globs` and tests `path`.
bool glob_matches_any(std::string_view path, const std::vector<std::string>& globs);

}  // namespace tarnwick
