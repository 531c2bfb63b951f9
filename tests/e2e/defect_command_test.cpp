/*
 * Exercises `defect record` and `harvest --check` in a repository whose astRules points at an
 * empty .tarnwick/ast directory. Each record appends one JSON line to .tarnwick/defects.jsonl.
 * harvest reads that log and fails with RULE_REQUIRED for a class found twice. Recording the same
 * class, file and line again does not count as a second find. Flag errors give status 2; value
 * errors found after parsing give 1.
 */
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

class DefectCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    repo_.write(".tarnwick/config.toml", "astRules = \"ast\"\n");
    repo_.write(".tarnwick/ast/.keep", "");
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.end(), {"--config", repo_.file(".tarnwick/config.toml")});
    // The config is appended after the given arguments. HOME points at the repository so nothing
    // is read from the real home directory.
    return run_tarnwick(args, repo_.path(), {"HOME=" + repo_.path()});
  }
  RunResult record(const std::string& class_name, const std::string& line,
                   std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"defect",   "record", "--class", class_name, "--file",
                                     "src/a.ts", "--line", line,      "--source", "review"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }

  TempDir repo_;
};

TEST_F(DefectCommand, RecordsAndEnforcesTheTwiceFoundLaw) {
  RunResult clean = run({"harvest", "--check"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "tarnwick: harvest clean\n");

  RunResult first = record("no-any", "3");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "tarnwick: defect recorded — no-any src/a.ts:3\n");
  EXPECT_EQ(first.err, "");
  // The same class, file and line a second time. Harvest still passes, so identical spots count as
  // one find.
  EXPECT_EQ(record("no-any", "3").status, 0);
  EXPECT_EQ(run({"harvest", "--check"}).status, 0);
  // A second line makes a real second find. The fingerprint is written as the last field, and only
  // when it is given.
  EXPECT_EQ(record("no-any", "4", {"--fingerprint", "fp-1"}).status, 0);
  EXPECT_EQ(
      repo_.read(".tarnwick/defects.jsonl"),
      R"({"class":"no-any","file":"src/a.ts","line":3,"source":"review"})"
      "\n"
      R"({"class":"no-any","file":"src/a.ts","line":3,"source":"review"})"
      "\n"
      R"({"class":"no-any","file":"src/a.ts","line":4,"source":"review","fingerprint":"fp-1"})"
      "\n");

  RunResult flagged = run({"harvest", "--check"});
  EXPECT_EQ(flagged.status, 1);
  EXPECT_EQ(flagged.out, "");
  EXPECT_EQ(flagged.err,
            "RULE_REQUIRED: no-any found twice; add AST rule plus valid/invalid fixtures\n");
}

TEST_F(DefectCommand, FlagAndRecordErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Missing flags are reported in the order class, file, source. A line of 0 or 2^32 fails the
  // flag parse with status 2. A class that is not kebab-case and an empty file pass parsing and
  // fail later with status 1.
  const std::string line_message = "tarnwick: --line must be a positive integer\n";
  const Case cases[] = {
      {{"defect", "record", "--file", "a.ts", "--line", "1", "--source", "s"},
       2,
       "tarnwick: --class required\n"},
      {{"defect", "record", "--class", "c", "--line", "1"}, 2, "tarnwick: --file required\n"},
      {{"defect", "record", "--class", "c", "--file", "a.ts", "--line", "1"},
       2,
       "tarnwick: --source required\n"},
      {{"defect", "record", "--class", "c", "--file", "a.ts", "--line", "0", "--source", "s"},
       2,
       line_message},
      {{"defect", "record", "--class", "c", "--file", "a.ts", "--line", "4294967296", "--source",
        "s"},
       2,
       line_message},
      {{"defect", "record", "--class", "No-Any", "--file", "a.ts", "--line", "1", "--source", "s"},
       1,
       "tarnwick: defect class must be non-empty kebab-case\n"},
      {{"defect", "record", "--class", "c", "--file", "", "--line", "1", "--source", "s"},
       1,
       "tarnwick: defect file/source must be non-empty and line must be positive\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // None of the refused calls created the log.
  EXPECT_FALSE(platform::exists(repo_.file(".tarnwick/defects.jsonl")));
}

TEST_F(DefectCommand, BadLogLineFailsTheCheckWithStatusTwo) {
  repo_.write(".tarnwick/defects.jsonl",
              R"({"class":"c","file":"f","line":1,"source":"s"})"
              "\n\n"
              R"({"class":"c","file":"f","line":2,"source":"s","note":"x"})"
              "\n");
  RunResult r = run({"harvest", "--check"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.starts_with("tarnwick: defects.jsonl:3: unknown field `note`")) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tarnwick::e2e
