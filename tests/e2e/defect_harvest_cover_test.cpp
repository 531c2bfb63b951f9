/*
 * Checks what clears a twice-found class in harvest --check. It needs a rule file named after the
 * class, either in the project's astRules directory or in the engine's rules/baseline/ast under
 * TARNWICK_ENGINE_ROOT. It also needs both a .valid and an .invalid fixture in .tarnwick/fixtures,
 * where .ts and .tsx are both accepted.
 */
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// A class found twice is covered once an AST rule directory holds its rule file and the
// configuration's fixtures directory holds both fixtures.
TEST(DefectHarvestCover, RuleFileAndBothFixturesClearAClass) {
  TempDir repo;
  TempDir engine;
  repo.init_git();
  repo.write(".tarnwick/config.toml", "astRules = \"ast\"\n");
  repo.write(".tarnwick/ast/.keep", "");
  engine.write("rules/baseline/ast/.keep", "");
  // Both HOME and the engine root point at temporary directories, so only the rule sets written
  // here are seen.
  const std::vector<std::string> env = {"HOME=" + repo.path(),
                                        "TARNWICK_ENGINE_ROOT=" + engine.path()};
  const std::string config = repo.file(".tarnwick/config.toml");
  auto harvest = [&] {
    return run_tarnwick({"harvest", "--check", "--config", config}, repo.path(), env);
  };
  // no-any is found in two files and no-stub at two lines of one file, so each class counts as
  // found twice.
  repo.write(".tarnwick/defects.jsonl", R"({"class":"no-any","file":"a.ts","line":1,"source":"s"})"
                                        "\n"
                                        R"({"class":"no-any","file":"b.ts","line":1,"source":"s"})"
                                        "\n"
                                        R"({"class":"no-stub","file":"a.ts","line":1,"source":"s"})"
                                        "\n"
                                        R"({"class":"no-stub","file":"a.ts","line":2,"source":"s"})"
                                        "\n");

  repo.write(".tarnwick/ast/no-any.yml", "id: no-any\n");           // the project's rule directory
  engine.write("rules/baseline/ast/no-stub.yml", "id: no-stub\n");  // the built-in one
  repo.write(".tarnwick/fixtures/no-any.valid.ts", "");
  repo.write(".tarnwick/fixtures/no-stub.valid.tsx", "");
  repo.write(".tarnwick/fixtures/no-stub.invalid.ts", "");
  // no-stub is covered by the engine's rule and its two fixtures. no-any has its rule and only a
  // valid fixture, so it alone is reported.
  RunResult one_left = harvest();
  EXPECT_EQ(one_left.status, 1);
  EXPECT_EQ(one_left.err,
            "RULE_REQUIRED: no-any found twice; add AST rule plus valid/invalid fixtures\n");

  // The invalid fixture may use a different extension from the valid one.
  repo.write(".tarnwick/fixtures/no-any.invalid.tsx", "");
  RunResult covered = harvest();
  EXPECT_EQ(covered.status, 0);
  EXPECT_EQ(covered.out, "tarnwick: harvest clean\n");
  EXPECT_EQ(covered.err, "");
}

}  // namespace
}  // namespace tarnwick::e2e
