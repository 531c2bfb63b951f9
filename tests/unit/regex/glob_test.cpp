/*
 * Checks the translation of globs into anchored regular-expression text and the matching built on
 * it, both through glob_matches_any and a prebuilt GlobList, which must agree. "*" stays within
 * one path component, "**" spans components, "?" and braces are not glob syntax, and a glob whose
 * translation the engine rejects matches nothing.
 */
#include "core/regex/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(GlobToRegex, Translation) {
  struct Case {
    const char* glob;
    const char* regex;
  } cases[] = {
      {"**/*.test.*", R"(^(?:.*/)?[^/]*\.test\.[^/]*$)"},
      {"src/**/*.ts", R"(^src/(?:.*/)?[^/]*\.ts$)"},
      {"**/tests/**", R"(^(?:.*/)?tests/.*$)"},
      {"**", "^.*$"},
      {"a/**b", "^a/.*b$"},
      {"*", "^[^/]*$"},
      {"a?.ts", R"(^a?\.ts$)"},
      {"$()+.[\\]^{|}", R"(^\$\(\)\+\.\[\\\]\^\{\|\}$)"},
      {"***/x", "^[^/]*(?:.*/)?x$"},
      {"", "^$"},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_to_regex(c.glob), c.regex) << c.glob;
}

// "src/a.test/b.ts" fails because "*" cannot cross "/", and "pkg/mytests/a.ts" because "tests/"
// must follow a slash or the start.
TEST(GlobMatching, Examples) {
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  } cases[] = {
      {"**/*.test.*", "a.test.ts", true},
      {"**/*.test.*", "src/deep/a.test.tsx", true},
      {"**/*.test.*", "src/a.test/b.ts", false},
      {"**/*.test.*", "src/atest.ts", false},
      {"src/**/*.ts", "src/a.ts", true},
      {"src/**/*.ts", "src/x/y/a.ts", true},
      {"src/**/*.ts", "lib/src/a.ts", false},
      {"src/**/*.ts", "src/a.tsx", false},
      {"**/tests/**", "tests/a.ts", true},
      {"**/tests/**", "pkg/tests/unit/a.ts", true},
      {"**/tests/**", "pkg/mytests/a.ts", false},
      {"**/fixtures/**", "fixtures/a.ts", true},
      {"**/fixtures/**", "src/fixtures/b/c.ts", true},
      {"**/fixtures/**", "fixturesX/a.ts", false},
      {"**/*.config.*", "app.config.ts", true},
      {"**/*.config.*", "src/vite.config.mjs", true},
      {"**/*.config.*", "config/app.ts", false},
      {"*.ts", "a.ts", true},
      {"*.ts", "dir/a.ts", false},
      // "?" keeps its regular-expression meaning: the character before it is optional.
      {"a?.ts", ".ts", true},
      {"a?.ts", "a.ts", true},
      {"a?.ts", "b.ts", false},
      {"*.{ts,tsx}", "a.ts", false},
      {"*.{ts,tsx}", "a.{ts,tsx}", true},
      {"caf\u00e9/*.ts", "caf\u00e9/a.ts", true},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> globs{c.glob};
    EXPECT_EQ(glob_matches_any(c.path, globs), c.matches) << c.glob << " vs " << c.path;
    EXPECT_EQ(GlobList(globs).matches_any(c.path), c.matches) << c.glob << " vs " << c.path;
  }
}

TEST(GlobList, AnyOfSeveralAndBrokenGlobsMatchNothing) {
  // "a???" translates to "^a???$", a repetition RE2 rejects, so it matches nothing.
  const std::vector<std::string> globs{"a???", "**/*.spec.ts", "docs/**"};
  const GlobList list(globs);
  // The list counts as non-empty even though one of its globs never matches.
  EXPECT_FALSE(list.empty());
  EXPECT_TRUE(list.matches_any("src/a.spec.ts"));
  EXPECT_TRUE(list.matches_any("docs/x.md"));
  EXPECT_FALSE(list.matches_any("src/a.ts"));
  EXPECT_FALSE(list.matches_any("a"));
  EXPECT_FALSE(glob_matches_any("a", {"a???"}));
  EXPECT_FALSE(GlobList({"a???"}).matches_any("a"));

  // Empty lists, built either way, match nothing.
  EXPECT_TRUE(GlobList().empty());
  EXPECT_FALSE(GlobList().matches_any("a.ts"));
  EXPECT_TRUE(GlobList(std::vector<std::string>{}).empty());
  EXPECT_FALSE(glob_matches_any("a.ts", {}));

  // A GlobList moved from a temporary still matches.
  GlobList moved = GlobList({"*.ts"});
  EXPECT_TRUE(moved.matches_any("a.ts"));
}

}  // namespace
}  // namespace tarnwick
