/*
 * Checks the lexical path helpers: normalization that folds repeated slashes and "." components
 * while keeping "..", joining, parent lookup, dot resolution that refuses to climb above its
 * start, and prefix removal by whole components.
 */
#include "core/platform/paths.h"

#include <gtest/gtest.h>

namespace tarnwick::platform {
namespace {

TEST(NormalizePath, LexicalRules) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a//b///c", "a/b/c"},
      {"./a/./b", "./a/b"},
      {"/x/./y/", "/x/y"},
      {"a/../b", "a/../b"},
      {"/cfg/../shared/./suppressions.json", "/cfg/../shared/suppressions.json"},
      {"/", "/"},
      {".", "."},
      {"", ""},
      {"//a", "/a"},
  };
  // Each failure prints its input, since all cases share one assertion.
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
}

TEST(JoinPath, AbsoluteReplacesBase) {
  EXPECT_EQ(join_path("/p", "a.json"), "/p/a.json");
  EXPECT_EQ(join_path("/p/", "a.json"), "/p/a.json");
  EXPECT_EQ(join_path("/p", "/etc/x"), "/etc/x");
}

TEST(ParentPath, Components) {
  EXPECT_EQ(parent_path("/a/b/c.toml"), "/a/b");
  EXPECT_EQ(parent_path("/c.toml"), "/");
  EXPECT_EQ(parent_path("c.toml"), std::nullopt);
  // A bare name and the root both have no parent, so the result is nullopt rather than an empty or
  // "/" text.
  EXPECT_EQ(parent_path("/"), std::nullopt);
}

TEST(ResolveDots, ClimbingAboveTheStartFails) {
  EXPECT_EQ(resolve_dots("./src/a.ts"), "src/a.ts");
  EXPECT_EQ(resolve_dots("src/x/../a.ts"), "src/a.ts");
  // "src/.." returns to the start, so the second ".." would climb above it.
  EXPECT_EQ(resolve_dots("src/../../x.ts"), std::nullopt);
}

TEST(StripRoot, WholeComponentsOnly) {
  EXPECT_EQ(strip_root("/p/src/a.ts", "/p"), "src/a.ts");
  // "/p" is a textual prefix of "/pp" but not a whole component.
  EXPECT_EQ(strip_root("/pp/src/a.ts", "/p"), std::nullopt);
  EXPECT_EQ(strip_root("/p", "/p"), "");
}

}  // namespace
}  // namespace tarnwick::platform
