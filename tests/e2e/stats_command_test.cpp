/*
 * Runs the stats subcommand with a temporary repository and home directory and compares its exact
 * output. Without --config it reads the incident log under HOME; with --config it reads the
 * project log beside that config. The tests cover empty logs, grouping by one dimension or by the
 * three default sections, the --since filter with JSON output, and the refusal of bad --by values
 * and a missing config.
 */
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// A complete incident row for the user log; the output checked below uses only its ruleId and ts.
const std::string kUserRow =
    R"({"category":"c","engine":"regex","file":"a.ts","line":1,"mode":"staged","model":"opus",)"
    R"("project":"shop","projectPath":"/w/shop","ruleId":"user-rule","sessionId":null,)"
    R"("severity":"high","ts":"2026-01-02T03:04:05.006Z"})";

class StatsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    // An empty config file is enough for --config to resolve.
    repo_.write(".tarnwick/config.toml", "");
  }
  RunResult run(std::vector<std::string> args) {
    return run_tarnwick(args, repo_.path(), {"HOME=" + home_.path()});
  }
  std::string config() const { return repo_.file(".tarnwick/config.toml"); }

  TempDir repo_;
  TempDir home_;
};

TEST_F(StatsCommand, EmptyLogsPrintTheHeadlineOnly) {
  // No log exists yet, so each form prints only the total.
  for (auto args : {std::vector<std::string>{"stats"},
                    {"stats", "--config", config()},
                    {"stats", "--by", "engine"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.out, "0 incident(s) stopped\n") << args.back();
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(StatsCommand, UserLogWithoutConfigProjectLogWithIt) {
  // The malformed second line is not counted, so the user total stays at 1.
  home_.write(".tarnwick/stats.jsonl", kUserRow + "\nnot json\n");
  // Two rows for one rule; only the first names a model, so the second is grouped under unknown,
  // and neither names a project.
  repo_.write(".tarnwick/stats.jsonl",
              R"({"ruleId":"project-rule","ts":"2026-02-01T00:00:00.000Z","model":"m"})"
              "\n"
              R"({"ruleId":"project-rule","ts":"2026-03-01T00:00:00.000Z"})"
              "\n");

  RunResult user = run({"stats", "--by", "rule"});
  EXPECT_EQ(user.status, 0);
  EXPECT_EQ(user.out,
            "1 incident(s) stopped (last 2026-01-02T03:04:05.006Z)\n"
            "RULE       COUNT  LAST SEEN\n"
            "user-rule      1  2026-01-02T03:04:05.006Z\n");

  // With no --by, the output has rule, model and project sections. Each key column is two
  // characters wider than its longest entry, header included.
  RunResult project = run({"stats", "--config", config()});
  EXPECT_EQ(project.status, 0);
  EXPECT_EQ(project.out,
            "2 incident(s) stopped (last 2026-03-01T00:00:00.000Z)\n"
            "\n"
            "BY RULE\n"
            "RULE          COUNT  LAST SEEN\n"
            "project-rule      2  2026-03-01T00:00:00.000Z\n"
            "\n"
            "BY MODEL\n"
            "MODEL    COUNT  LAST SEEN\n"
            "m            1  2026-02-01T00:00:00.000Z\n"
            "unknown      1  2026-03-01T00:00:00.000Z\n"
            "\n"
            "BY PROJECT\n"
            "PROJECT  COUNT  LAST SEEN\n"
            "unknown      2  2026-03-01T00:00:00.000Z\n");

  // --since keeps only the later of the two project rows, so the total and the single group drop
  // to 1.
  RunResult since =
      run({"stats", "--config", config(), "--by", "model", "--since", "2026-03", "--json"});
  EXPECT_EQ(since.status, 0);
  EXPECT_EQ(since.out, R"({
  "total": 1,
  "by": "model",
  "lastSeen": "2026-03-01T00:00:00.000Z",
  "firstSeen": "2026-03-01T00:00:00.000Z",
  "groups": [
    {
      "key": "unknown",
      "count": 1,
      "lastSeen": "2026-03-01T00:00:00.000Z",
      "firstSeen": "2026-03-01T00:00:00.000Z"
    }
  ]
}
)");
}

TEST_F(StatsCommand, RefusesBadDimensionsAndMissingConfig) {
  // The dimension name is case-sensitive, and --by with no value gets the same usage error with
  // status 2.
  for (auto args : {std::vector<std::string>{"stats", "--by", "Rule"}, {"stats", "--by"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tarnwick: --by must be rule|model|project|severity|engine|category\n");
    EXPECT_EQ(r.out, "");
  }
  // A missing config is a runtime failure with status 1, not a usage error.
  RunResult missing = run({"stats", "--config", repo_.file("nope/config.toml")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.starts_with("tarnwick: ")) << missing.err;
  EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace tarnwick::e2e
