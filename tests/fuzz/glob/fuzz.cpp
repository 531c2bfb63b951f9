// Include and exclude globs of rules. Input: one glob per line, the path to test on the last
// line. Besides crashes it checks that the single-expression union used by the scan answers as
// the glob-by-glob list does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/regex/glob.h"
#include "core/scan/glob_union.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> globs;
  size_t start = 0;
  size_t nl;
  while ((nl = text.find('\n', start)) != std::string_view::npos) {
    globs.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  std::string_view path = text.substr(start);
  for (const std::string& glob : globs) (void)tarnwick::glob_to_regex(glob);
  const bool listed = tarnwick::glob_matches_any(path, globs);
  tarnwick::GlobUnion combined(globs);
  if (combined.matches_any(path) != listed) std::abort();
  return 0;
}
