/*
 * Runs the tarnwick binary as a child process and checks its exit status, stdout and stderr byte
 * for byte for help, version, argument decoding, flag checks and the choice between command words.
 * The tests without a repository call run_tarnwick directly. CliTest gives a git repository with a
 * loadable configuration, so that a command gets past loading and reaches its own checks. Status 2
 * marks a refused command line, and status 1 marks an error after loading or a failed write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using V = std::vector<std::string>;

// Compared with EXPECT_EQ against the whole of stdout, so every space and the newline after the
// last example must match what the program prints.
const std::string kHelp = R"(tarnwick — anti-slop commit gate

USAGE
  tarnwick <command> [flags]

  Gate commands need --config <path> (path to a tarnwick config .toml).
  init, stats, install-skills, agent-hooks and --help do not.

COMMANDS
  --staged --config <path> [--tier fast|commit]   gate staged files
  scan --scope repo --config <path> [--tier commit] [--format human|json|github]
                                           immutable full-repository CI gate
  --file <path> --config <path> [--tier fast|commit]   gate a single file
  --self-test --config <path>                    run rule-engine self-test
  stats [--by D] [--since <iso>] [--json] [--config <path>]
                                           show blocked-incident stats
  baseline --config <path> [--update|--prune]   manage ratchet baseline
  audit --config <path> [--since-days N] [--json] [--html <file>]   audit baseline drift
  defect record --config <path> --class <id> --file <path> --line <n> --source <name>
                                           append reviewer finding
  harvest --check --config <path>          enforce twice-found rule law
  init [dir]                               scaffold config
  install-hooks --config <path>            install pre-commit hook
  install-skills [--force]                 install bundled agent skills
  agent-hooks [status|install|reinstall|remove] [--agent <id>]
                                           manage agent hooks
  --help, -h                               show help

EXAMPLES
  tarnwick scan --scope repo --tier commit --format github --config .tarnwick/config.toml
  tarnwick harvest --check --config .tarnwick/config.toml
  tarnwick --staged --config .tarnwick/config.toml
)";
// Given when a gate command has no --config, or has --config with no value after it.
const std::string kRequired = "tarnwick: --config <path> required — run 'tarnwick --help'\n";

// A repository with a loadable configuration at .tarnwick/config.toml.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_.init_git();
    // One valid key is enough for loading to succeed; tests that need a broken configuration
    // overwrite this file.
    repo_.write(".tarnwick/config.toml", "roots = [\"src\"]\n");
    // An absolute path, so tests can pass it from any working directory and build the exact error
    // text from it.
    config_ = repo_.file(".tarnwick/config.toml");
  }
  // Runs from the repository root with no extra environment.
  RunResult run(V args) { return run_tarnwick(args, repo_.path()); }

  TempDir repo_;
  std::string config_;
};

TEST(Help, PrintedOnStdoutForEveryHelpForm) {
  // Help wins wherever it appears: with no arguments, as a bare word, as "help" before a command,
  // and as -h or --help after other flags, even after --version. In every case it prints to stdout
  // with status 0 and an empty stderr.
  for (const V& args : {V{}, V{"--help"}, V{"-h"}, V{"help"}, V{"help", "stats"},
                        V{"--staged", "--config", "c.toml", "-h"},
                        V{"stats", "--by", "x", "--help"}, V{"--version", "-h"}}) {
    RunResult r = run_tarnwick(args);
    EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, kHelp) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
  }
}

TEST(Help, AFailedWriteIsAnErrorMessage) {
  platform::ProcessRequest request;
  // The shell execs the binary given as $0 with stdout on /dev/full, where every write fails with
  // ENOSPC. The program must notice the failed write and exit 1 with the system's error text.
  request.argv = {"sh", "-c", "exec \"$0\" --help > /dev/full", TARNWICK_BIN};
  platform::ProcessResult r = platform::run_process(request);
  // Stops the test if the child died from a signal, before exit_code is read.
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tarnwick: No space left on device\n");
}

TEST(Version, OnlyAsTheFirstArgument) {
  RunResult first = run_tarnwick({"--version", "--staged"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "tarnwick 0.1.0\n");
  EXPECT_EQ(first.err, "");

  // When --version is not the first argument it is ignored. --staged then runs with no --config
  // and fails with kRequired.
  RunResult later = run_tarnwick({"--staged", "--version"});
  EXPECT_EQ(later.status, 2);
  EXPECT_EQ(later.out, "");
  EXPECT_EQ(later.err, kRequired);
}

TEST(Arguments, NotUtf8IsRefused) {
  RunResult r = run_tarnwick({"--file", "caf\xe9.ts", "--config", "c.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // The lone byte 0xe9 is not UTF-8. Arguments are counted from 1, so the path after --file is
  // argument 2, and the byte shows as U+FFFD in the message.
  EXPECT_EQ(r.err, "tarnwick: argument 2 is not valid UTF-8: caf\uFFFD.ts\n");
}

TEST(ConfigRequirement, MissingOrValuelessConfig) {
  // Each list holds a gate command word, and the config requirement is checked before that
  // command's own flags. So "--tier slow" gets kRequired, not the tier message.
  for (const V& args :
       {V{"--staged"}, V{"--staged", "--config"}, V{"--file", "a.ts"}, V{"--self-test"},
        V{"scan", "--scope", "repo"}, V{"install-hooks"}, V{"audit", "--since-days", "0"},
        V{"baseline", "--update"}, V{"defect", "record", "--class", "x"}, V{"harvest", "--check"},
        V{"--tier", "slow"}}) {
    RunResult r = run_tarnwick(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, kRequired) << ::testing::PrintToString(args);
  }
}

TEST_F(CliTest, ConfigWithoutAGateWordLoadsThenIsAnUnknownCommand) {
  RunResult r = run({"--config", ".tarnwick/config.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwick: unknown command — run 'tarnwick --help'\n");

  // The configuration is loaded first: a broken one is reported instead.
  repo_.write(".tarnwick/config.toml", "roots = 1\n");
  r = run({"--config", ".tarnwick/config.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, StartsWith("tarnwick: parse config " + config_));
}

TEST_F(CliTest, GateFlagChecks) {
  struct Case {
    V args;
    const char* err;
  };
  // Every case is run after --config config_, so loading succeeds first. The tier check is
  // case-sensitive ("FAST" is refused). scan needs exactly "--scope repo". When both the tier and
  // the format are bad, the tier error is reported. A bare --file falls through to unknown
  // command.
  const Case cases[] = {
      {{"--staged", "--tier", "slow"}, "tarnwick: --tier must be fast|commit\n"},
      {{"--file", "src/a.ts", "--tier", "FAST"}, "tarnwick: --tier must be fast|commit\n"},
      {{"scan"}, "tarnwick: scan requires --scope repo\n"},
      {{"scan", "--scope", "staged"}, "tarnwick: scan requires --scope repo\n"},
      {{"scan", "--scope", "repo", "--format", "sarif"},
       "tarnwick: --format must be human|json|github\n"},
      {{"scan", "--scope", "repo", "--tier", "slow", "--format", "sarif"},
       "tarnwick: --tier must be fast|commit\n"},
      {{"--file"}, "tarnwick: unknown command — run 'tarnwick --help'\n"},
  };
  for (const Case& c : cases) {
    V args = {"--config", config_};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(args);
  }
}

TEST_F(CliTest, StatsChecks) {
  // A --by with no value is refused with the same message as a bad value, at status 2.
  RunResult by = run({"stats", "--config", config_, "--by"});
  EXPECT_EQ(by.status, 2);
  EXPECT_EQ(by.err, "tarnwick: --by must be rule|model|project|severity|engine|category\n");

  // With --config the file is loaded directly: a failure is an error message, status 1.
  RunResult missing = run({"stats", "--config", "nope.toml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "tarnwick: config not found: " + repo_.file("nope.toml") + "\n");
}

TEST_F(CliTest, AuditSinceDays) {
  // Zero, a negative value, a non-number and "inf" are all refused, so a value must be finite and
  // above zero.
  for (const char* days : {"0", "-3", "soon", "inf"}) {
    RunResult r = run({"audit", "--config", config_, "--since-days", days});
    EXPECT_EQ(r.status, 2) << days;
    EXPECT_EQ(r.err, "tarnwick: --since-days must be a positive number\n") << days;
  }
  // A fraction of a day passes the check.
  RunResult half = run({"audit", "--config", config_, "--since-days", "0.5"});
  // Only checks that the flag passed. The later status is left open because the audit itself may
  // still fail.
  EXPECT_NE(half.status, 2);
  EXPECT_THAT(half.err, Not(HasSubstr("--since-days")));
}

TEST_F(CliTest, DefectNeedsRecordRightAfterIt) {
  const std::string usage =
      "tarnwick: defect usage: defect record --class <id> --file <path> --line <n> --source "
      "<name> [--fingerprint <id>]\n";
  // In the first case "record" is present but not straight after "defect", so the usage text is
  // printed. A bare "defect" gets the same text even without --config, whereas "defect record"
  // without it gets kRequired.
  for (const V& args : {V{"defect", "--config", config_, "--class", "x", "--file", "a.ts", "--line",
                          "3", "--source", "review", "record"},
                        V{"defect"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.err, usage) << ::testing::PrintToString(args);
  }
}

TEST_F(CliTest, HarvestNeedsCheck) {
  // Status 2 even with a loadable configuration.
  RunResult r = run({"harvest", "--config", config_});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnwick: harvest requires --check\n");
}

TEST_F(CliTest, AgentHooksRefusesUnknownAgents) {
  // Agents are given comma-separated. Only the unknown ones are named, in the order given, and no
  // configuration is needed.
  RunResult r = run({"agent-hooks", "install", "--agent", "claude,cursor,emacs"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tarnwick: unknown agent(s): cursor, emacs — valid: claude, codex, grok, gemini\n");
}

// Each command is told apart by a check only it makes, so these show which one the fixed order
// picked when several command words are present.
TEST_F(CliTest, DispatchOrderOfCommandWords) {
  const std::string by_message =
      "tarnwick: --by must be rule|model|project|severity|engine|category\n";
  struct Case {
    V args;
    int status;
    std::string err;
  };
  // Pairs the cases prove: stats beats --staged and install-hooks; install-hooks beats
  // agent-hooks; agent-hooks beats install-skills; audit beats baseline; baseline beats defect;
  // defect beats harvest; harvest beats --staged. A winner that needs --config and has none gives
  // kRequired.
  const Case cases[] = {
      {{"--staged", "--config", config_, "stats", "--by", "x"}, 2, by_message},
      {{"install-hooks", "stats", "--by"}, 2, by_message},
      {{"agent-hooks", "install-hooks"}, 2, kRequired},
      {{"install-skills", "agent-hooks", "status", "--agent", "vim"},
       2,
       "tarnwick: unknown agent(s): vim — valid: claude, codex, grok, gemini\n"},
      {{"baseline", "audit", "--config", config_, "--since-days", "0"},
       2,
       "tarnwick: --since-days must be a positive number\n"},
      {{"defect", "baseline"}, 2, kRequired},
      {{"harvest", "defect"},
       2,
       "tarnwick: defect usage: defect record --class <id> --file <path> --line <n> --source "
       "<name> [--fingerprint <id>]\n"},
      {{"--staged", "--config", config_, "harvest"}, 2, "tarnwick: harvest requires --check\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace tarnwick::e2e
