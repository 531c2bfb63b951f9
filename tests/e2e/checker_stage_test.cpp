#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/platform/files.h"
#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Staged runs with external checkers. seepcheck is stood in for by scripts that print what the
// real program prints (or crash, hang, print garbage); diff-shape runs no program at all.
class CheckerStage : public GateRepo {
 protected:
  void SetUp() override {
    GateRepo::SetUp();
    stage("src/a/one.ts", "export const one = 1;\n");
  }

  // A stand-in seepcheck that runs `script`, found through SEEPCHECK_BIN.
  std::string stand_in(const std::string& script) const {
    tools_.write("seepcheck", "#!/bin/sh\n" + script);
    ::chmod(tools_.file("seepcheck").c_str(), 0755);
    return "SEEPCHECK_BIN=" + tools_.file("seepcheck");
  }

  RunResult staged(const std::string& env) const { return run({"--staged"}, {env}); }

  std::string health() const { return repo_.read(".tarnwick/cache/checker-health.json"); }

  TempDir tools_;
};

constexpr std::string_view kFinding =
    R"({"violations": [{"file": "src/a/one.ts", "rule": "fetch-in-component", "line": 1,
                        "severity": "high", "message": "fetch() called from a component",
                        "snippet": "export const one = 1;"}]})";

// Two checkers on worker threads, the slower one first in the registry; the report groups the
// findings by checker.
TEST_F(CheckerStage, FindingsOfCheckersBlockTheCommit) {
  write_config(
      "checkerConcurrency = 4\n"
      "[checkers.diff-shape]\nmaxDirs = 1\n"
      "[checkers.seepcheck]\n");
  stage("src/b/two.ts", "export const two = 2;\n");
  RunResult r = staged(stand_in("sleep 0.3; echo '" + std::string(kFinding) + "'\n"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("seepcheck-fetch-in-component\x1b[0m \x1b[2msrc/a/one.ts:1"));
  EXPECT_THAT(r.err, HasSubstr("diff-shape-mixed-concerns\x1b[0m \x1b[2msrc/a/one.ts:1"));
  EXPECT_THAT(r.err, HasSubstr("staged files span 2 areas (max 1)"));
  EXPECT_THAT(r.err, HasSubstr("── checker:seepcheck ──"));
  EXPECT_THAT(health(), HasSubstr("\"consecutiveFailures\": 0"));
}

// A checker that cannot work never blocks: its messages say so, and from the second staged run on
// so does the CHECKER OFF warning. A whole-repository run leaves the health file alone.
TEST_F(CheckerStage, BrokenCheckersFailOpenAndAreCalledOutFromTheSecondRun) {
  write_config("[checkers.seepcheck]\n");
  std::string garbage = stand_in("echo 'Segmentation fault'; exit 139\n");
  RunResult first = staged(garbage);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_THAT(first.err, HasSubstr("⚠ TARNWICK: seepcheck: seepcheck JSON parse error: "));
  EXPECT_THAT(first.err, Not(HasSubstr("CHECKER OFF")));

  RunResult second = staged(garbage);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_THAT(second.err,
              HasSubstr("⚠ TARNWICK: CHECKER OFF: seepcheck infra-failed 2 consecutive commit runs "
                        "— its checks are NOT gating (fail-open). Last error: seepcheck JSON parse "
                        "error: "));
  EXPECT_THAT(health(), HasSubstr("\"consecutiveFailures\": 2"));

  const std::string before = health();
  RunResult repo = run({"scan", "--scope", "repo", "--format", "json"}, {garbage});
  EXPECT_EQ(repo.status, 2) << repo.out;  // CI never takes a broken run for a clean one
  EXPECT_THAT(repo.out, HasSubstr("\"status\":\"error\""));
  EXPECT_EQ(health(), before);

  // The first clean staged run resets the count.
  RunResult healed = staged(stand_in("echo '{}'\n"));
  EXPECT_EQ(healed.status, 0) << healed.err;
  EXPECT_THAT(health(), HasSubstr("\"consecutiveFailures\": 0"));
}

TEST_F(CheckerStage, MissingCheckerIsSkippedAndCounted) {
  write_config("[checkers.seepcheck]\n[checkers.typos]\nbin = \"/nonexistent/typos\"\n");
  RunResult r = staged("SEEPCHECK_BIN=" + tools_.file("nothing-here"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: skipped: seepcheck (no seepcheck binary"));
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: skipped: typos ("));
  EXPECT_LT(r.err.find("skipped: seepcheck"), r.err.find("skipped: typos"));
  EXPECT_THAT(health(), HasSubstr("\"lastError\": \"skipped: no seepcheck binary"));
}

// A hung checker holds the commit no longer than its time limit, with everything it started.
TEST_F(CheckerStage, HungCheckerIsStoppedAtItsTimeout) {
  write_config("[checkers.seepcheck]\ntimeout = 1\n");
  RunResult r = staged(stand_in("sleep 60 & sleep 60\n"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: seepcheck: seepcheck failed: timed out after 1s "
                               "(killed by signal 15)"));
  EXPECT_THAT(health(), HasSubstr("timed out after 1s"));
}

TEST_F(CheckerStage, FastTierRunsNoChecker) {
  write_config("[checkers.seepcheck]\n");
  RunResult r =
      run({"--file", "src/a/one.ts"}, {stand_in("echo '" + std::string(kFinding) + "'\n")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(platform::exists(repo_.file(".tarnwick/cache")));
}

// The AST step with the engine's own rules and the real ast-grep.
class AstStep : public GateRepo {
 protected:
  RunResult run_with_engine(std::vector<std::string> args,
                            std::vector<std::string> env = {}) const {
    args.push_back("--config");
    args.push_back(config_path());
    env.push_back("HOME=" + home_.path());
    return run_tarnwick(args, repo_.path(), env);  // the engine root is the source tree
  }
};

TEST_F(AstStep, UxRulesFollowTheirModuleAndAstDisable) {
  stage("src/Hero.tsx",
        "export function Hero() {\n"
        "  return <img src=\"/hero.png\" width={4} height={4} />;\n"
        "}\n");
  write_config("[ux]\na11y = \"critical\"\n");
  RunResult on = run_with_engine({"--staged"});
  EXPECT_EQ(on.status, 1) << on.err;
  EXPECT_THAT(on.err,
              HasSubstr("[CRITICAL]\x1b[0m \x1b[1mux-img-no-alt\x1b[0m \x1b[2msrc/Hero.tsx:2"));

  write_config("astDisable = [\"ux-img-no-alt\"]\n[ux]\na11y = true\n");
  EXPECT_EQ(run_with_engine({"--staged"}).status, 0);
  write_config("");  // the module is off
  EXPECT_EQ(run_with_engine({"--staged"}).status, 0);
}

TEST_F(AstStep, BaselineRuleBlocksAStagedFile) {
  stage("src/load.ts",
        "export async function load(url: string) {\n"
        "  try {\n"
        "    return await fetch(url);\n"
        "  } catch {}\n"
        "}\n");
  RunResult r = run_with_engine({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("── ast ──"));
  EXPECT_THAT(r.err, HasSubstr("empty-catch-block\x1b[0m \x1b[2msrc/load.ts:4"));
}

TEST_F(AstStep, JsonScanWithoutAstGrepIsAnInfrastructureFailure) {
  stage("src/a.ts", "export const a = 1;\n");
  RunResult r =
      run_with_engine({"scan", "--scope", "repo", "--format", "json"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("\"status\":\"error\""));
  RunResult human = run_with_engine({"--staged"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(human.status, 0);
  EXPECT_THAT(human.err, HasSubstr("⚠ TARNWICK: ast-grep binary not found (npm i -g @ast-grep/cli) "
                                   "— bucket-B rules SKIPPED"));
}

}  // namespace
}  // namespace tarnwick::e2e
