/*
 * Checks that GlobUnion, built once from a list of globs, gives the same matches_any answer as
 * GlobList matching the globs one by one, for every list and path below. The lists cover recursive
 * wildcards, a glob that does not compile, special characters and single-character wildcards. The
 * paths include near misses, the empty path, a trailing slash and non-ASCII bytes.
 */
#include "core/scan/glob_union.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Same answers as matching the globs one by one.
TEST(GlobUnion, AgreesWithTheGlobList) {
  // The sixth list holds parentheses, a bar, a dollar and brackets, characters the combined
  // matcher has to treat exactly as the separate one does.
  const std::vector<std::vector<std::string>> lists = {
      {"**/*.tsx"},
      {"**/fixtures/**", "**/*.config.*"},
      {"src/**/*.ts", "app/**/*.ts", "lib/**/*.tsx"},
      {"?", "**/*.ts"},  // "?" does not compile and matches nothing
      {"?"},
      {"**/tests/**", "**/a(b).ts", "**/x|y.ts", "**/$.ts", "**/[x].ts"},
      {"*.ts", "a?.ts"},
  };
  const std::vector<std::string> paths = {
      "src/a.ts",
      "src/b.tsx",
      "fixtures/a.ts",
      "src/fixtures/b/c.ts",
      "fixturesX/a.ts",
      "app.config.ts",
      "src/vite.config.mjs",
      "config/app.ts",
      "lib/x.tsx",
      "tests/a.ts",
      "src/a(b).ts",
      "src/x|y.ts",
      "src/$.ts",
      "src/[x].ts",
      "a.ts",
      ".ts",
      "",
      "src/a.ts/",
      "\xC3\xA9.ts",
  };
  for (const auto& globs : lists) {
    GlobUnion combined(globs);
    GlobList separate(globs);
    for (const auto& path : paths) {
      // The failure message names the path, the first glob of the list and how many globs follow
      // it.
      EXPECT_EQ(combined.matches_any(path), separate.matches_any(path))
          << path << " against " << globs.front() << " (+" << globs.size() - 1 << ")";
    }
  }
}

}  // namespace
}  // namespace tarnwick
