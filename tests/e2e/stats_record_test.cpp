#include <gtest/gtest.h>

#include <chrono>

#include "core/platform/clock.h"
#include "core/stats/record.h"
#include "core/stats/rows.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// A repository whose staged file breaks three built-in rules.
class StatsRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    // Findings of critical or high severity block both single-file and staged runs.
    repo_.write(".tarnwick/config.toml",
                "roots = [\"src\"]\n"
                "baseline = [\"no-stubs\", \"as-any\"]\n"
                "[gate]\n"
                "file = [\"critical\", \"high\"]\n"
                "staged = [\"critical\", \"high\"]\n");
    repo_.write("src/ok.ts", "export const ok = 1;\n");
    repo_.git({"add", "."});
    repo_.git({"commit", "-q", "-m", "start"});
    repo_.write("src/bad.ts",
                "const a = b as any;\n"
                "// TODO: implement\n"
                "const c = d as any;\n");
  }

  // Appends --config after the caller's arguments, and HOME and an empty engine root after the
  // caller's environment.
  RunResult run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.end(), {"--config", repo_.file(".tarnwick/config.toml")});
    env.push_back("HOME=" + home_.path());
    // No built-in AST rules: the run needs nothing but git.
    env.push_back("TARNWICK_ENGINE_ROOT=" + engine_.path());
    return run_tarnwick(args, repo_.path(), env);
  }
  std::string user_log() const {
    // A missing log reads as empty text, so tests can compare logs even when none was written.
    return platform::read_file(user_stats_log(home_.path())).value_or("");
  }
  std::string project_log() const {
    return platform::read_file(repo_.file(".tarnwick/stats.jsonl")).value_or("");
  }

  TempDir repo_;
  TempDir home_;
  TempDir engine_;
};

TEST_F(StatsRecord, BlockedStagedRunAppendsOneRowPerViolationToBothLogs) {
  repo_.git({"add", "src/bad.ts"});
  RunResult r = run({"--staged"}, {"TARNWICK_MODEL=model-x"});
  ASSERT_EQ(r.status, 1) << r.err;
  // Both logs get byte-identical rows.
  EXPECT_EQ(user_log(), project_log());
  std::vector<Row> rows = parse_rows(project_log());
  ASSERT_EQ(rows.size(), 3u) << project_log();
  std::vector<std::pair<uint64_t, std::string>> found;
  for (const Row& row : rows) {
    found.emplace_back(row.line.value_or(0), row.rule_id.value_or(""));
    EXPECT_EQ(row.file, "src/bad.ts");
    EXPECT_EQ(row.model, "model-x");
    EXPECT_EQ(row.project, std::string(platform::file_name(repo_.path())));
    EXPECT_EQ(row.engine, "regex");
    // Every row of one run carries the same timestamp.
    EXPECT_EQ(row.ts, rows[0].ts);
  }
  // Sorted because the order of rows is not checked, only their line and rule pairs.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<uint64_t, std::string>>{
                       {1, "as-any-cast"}, {2, "no-stubs-placeholder"}, {3, "as-any-cast"}}));
  // The keys the readers ignore are there too, in byte order.
  const std::string text = project_log();
  // Keys are written in byte order, as these adjacent-key substrings show.
  EXPECT_NE(text.find(R"("mode":"staged","model":"model-x","project":")"), std::string::npos);
  EXPECT_NE(text.find(R"(","projectPath":")" + repo_.path() + R"(","ruleId":")"),
            std::string::npos);
  EXPECT_NE(text.find(R"("sessionId":null,"severity":")"), std::string::npos);

  // A second blocked run appends; the stats command reads the rows back.
  ASSERT_EQ(run({"--staged"}, {"TARNWICK_MODEL=model-x"}).status, 1);
  EXPECT_EQ(parse_rows(user_log()).size(), 6u);
  // Without --config, stats reads the user log, which holds the six rows from two runs.
  RunResult stats =
      run_tarnwick({"stats", "--by", "model"}, repo_.path(), {"HOME=" + home_.path()});
  EXPECT_TRUE(stats.out.starts_with("6 incident(s) stopped (last ")) << stats.out;
  EXPECT_NE(stats.out.find("\nmodel-x      6  "), std::string::npos) << stats.out;
}

TEST_F(StatsRecord, FreshSessionFileNamesModelAndSession) {
  repo_.git({"add", "src/bad.ts"});
  // A start time seven hours ago, recent enough for the session file to be used.
  const auto started = std::chrono::system_clock::now() - std::chrono::hours(7);
  home_.write(".tarnwick/sessions/" + session_key(repo_.path()) + ".json",
              R"({"model":"opus","sessionId":"sess-1","startedAt":")" +
                  platform::timestamp_text(started) + "\"}");
  // TARNWICK_MODEL is set but empty, so the model comes from the session file.
  ASSERT_EQ(run({"--staged"}, {"TARNWICK_MODEL="}).status, 1);
  std::vector<Row> rows = parse_rows(user_log());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].model, "opus");
  EXPECT_NE(user_log().find(R"("sessionId":"sess-1")"), std::string::npos);
}

TEST_F(StatsRecord, OtherRunsRecordNothing) {
  // Clean staged run.
  repo_.write("src/fine.ts", "export const fine = 2;\n");
  repo_.git({"add", "src/fine.ts"});
  EXPECT_EQ(run({"--staged"}).status, 0);
  // A single-file run and a repository scan that do report violations.
  EXPECT_EQ(run({"--file", "src/bad.ts"}).status, 1);
  repo_.git({"add", "src/bad.ts"});
  EXPECT_EQ(run({"scan", "--scope", "repo"}).status, 1);
  // Neither log file is even created.
  EXPECT_FALSE(platform::exists(user_stats_log(home_.path())));
  EXPECT_FALSE(platform::exists(repo_.file(".tarnwick/stats.jsonl")));
}

}  // namespace
}  // namespace tarnwick::e2e
