/*
 * Checks the diff-shape checker, which counts how many areas the staged files touch under the
 * configured roots and raises one violation when that count is over the limit. diff_shape_output
 * takes the roots, the staged paths and the limit directly. run_diff_shape reads the roots from
 * the loaded config and the limit from the checker table, and it acts only on staged runs.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/checkers/checker.h"

namespace tarnwick {
namespace {

using Paths = std::vector<std::string>;

TEST(DiffShape, CountsAreasOfTheStagedFiles) {
  struct Case {
    const char* what;
    Paths roots;
    Paths staged;
    uint64_t max_dirs;
    bool fires;
  };
  const Paths six = {"src/a/x.ts", "src/b/y.ts", "src/c/z.ts",
                     "src/d/w.ts", "src/e/v.ts", "src/f/u.ts"};
  for (const Case& c : {
           // The limit is strict. Six areas against a limit of 5 fire because 6 > 5, while a limit
           // of 6 stays quiet. Files sitting directly in src make the single area src, so 1 > 0
           // fires and a limit of 1 does not.
           Case{"six areas", {"src"}, six, 5, true},
           Case{"six areas allowed", {"src"}, six, 6, false},
           Case{"files directly in the root are one area",
                {"src"},
                {"src/index.ts", "src/util.ts"},
                0,
                true},
           Case{"one area under the limit", {"src"}, {"src/index.ts", "src/util.ts"}, 1, false},
           Case{"test files do not count",
                {"src"},
                {"src/a/x.test.ts", "src/b/y.test.tsx"},
                0,
                false},
           Case{"files outside every root do not count", {"src"}, {"docs/readme.md"}, 0, false},
           Case{"no roots, no areas", {}, six, 0, false},
           Case{"a root prefix is not a root", {"src"}, {"srcx/a/b.ts"}, 0, false},
       }) {
    // Each case must give exactly one violation or none, and never an error.
    CheckerOutput out = diff_shape_output(c.roots, c.staged, c.max_dirs);
    EXPECT_EQ(out.violations.size(), c.fires ? 1u : 0u) << c.what;
    EXPECT_TRUE(out.errors.empty()) << c.what;
  }
}

TEST(DiffShape, ViolationNamesTheFirstStagedFileAndTheFirstEightAreasInOrder) {
  Paths staged = {"docs/readme.md"};
  for (char area = 'l'; area >= 'a'; --area) staged.push_back(fmt::format("src/{}/x.ts", area));
  CheckerOutput out = diff_shape_output({"src"}, staged, 5);
  ASSERT_EQ(out.violations.size(), 1u);
  const Violation& v = out.violations[0];
  EXPECT_EQ(v, (Violation{"diff-shape-mixed-concerns", "high", "hygiene", "docs/readme.md", 1, "",
                          "staged files span 12 areas (max 5)",
                          "Split into focused commits. Areas: src/a, src/b, src/c, src/d, src/e, "
                          "src/f, src/g, src/h",
                          "checker:diff-shape"}));
}

TEST(DiffShape, OnlyStagedRunsAreLookedAt) {
  LoadedConfig config;
  config.root_texts = {"src"};
  Paths files = {"src/a/x.ts", "src/b/y.ts"};
  CheckerTable table(R"({"maxDirs": 1})");
  // Two areas against a maxDirs of 1 fire only when the scope kind is staged.
  EXPECT_EQ(run_diff_shape(config, table, {"staged", files}).violations.size(), 1u);
  EXPECT_TRUE(run_diff_shape(config, table, {"file", files}).violations.empty());
  EXPECT_TRUE(run_diff_shape(config, table, {"full", files}).violations.empty());
  // A maxDirs of another type counts as absent: the default of 5 applies.
  EXPECT_TRUE(run_diff_shape(config, CheckerTable(R"({"maxDirs": "1"})"), {"staged", files})
                  .violations.empty());
}

}  // namespace
}  // namespace tarnwick
