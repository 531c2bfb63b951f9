/*
 * End-to-end tests of the gate run in `--staged` and `--file` modes, covering the pre-commit hook,
 * tiers, per-scope severity sets, suppressions, renames and broken baselines. Most tests stage
 * kAsAnySource and compare stderr byte for byte. The expected report comes from as_any_report,
 * which rebuilds the human format with its ANSI styling, a heading chosen by scope, a closing
 * phrase and an optional baselined line.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/platform/hash.h"
#include "core/platform/process.h"
#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr std::string_view kAsAnySource =
    "export function load(input: unknown) {\n"
    "  const data = input as any;\n"
    "  return data;\n"
    "}\n";

// In this suite, this hint comes before a staged report only when no baseline file exists. The
// `--file` runs print none.
constexpr std::string_view kNoBaselineHint =
    "⚠ TARNWICK: no baseline — run: tarnwick baseline --config <config> to absorb pre-existing "
    "violations\n";

// Each parameter fills a fixed spot in the report. The heading must already be padded so that its
// box line stays as wide as the frame. The baselined text goes right after the summary line and is
// empty by default.
std::string as_any_report(std::string_view heading, std::string_view file, int line,
                          std::string_view closing, std::string_view baselined = "") {
  std::string r = "\n";
  // The sequences are ANSI escapes: ESC[1m bold, ESC[31m red, ESC[33m yellow, ESC[2m dim, and
  // ESC[0m to reset.
  r += "\x1b[1m\x1b[31m╔═ TARNWICK ═════════════════════════════════════════╗\x1b[0m\n";
  r += "\x1b[1m\x1b[31m║ " + std::string(heading) + "║\x1b[0m\n";
  r += "\x1b[1m\x1b[31m╚═════════════════════════════════════════════════════╝\x1b[0m\n";
  r += "\n";
  r += "\x1b[1m── regex ──\x1b[0m\n";
  r += "\x1b[1m\x1b[33m[HIGH]\x1b[0m \x1b[1mas-any-cast\x1b[0m \x1b[2m" + std::string(file) + ":" +
       std::to_string(line) + "\x1b[0m\n";
  // The report shows the trimmed line, not the indented source.
  r += "  \x1b[2m×\x1b[0m const data = input as any;\n";
  r += "  \x1b[1m✓\x1b[0m Use a precise type or a discriminated narrowing.\n";
  r += "\n";
  r += "\x1b[1m1 violation(s) in 1 file(s). " + std::string(closing) + "\x1b[0m\n";
  r += baselined;
  r += "False positive? NEVER edit suppressions.json yourself — ask the user via "
       "AskUserQuestion.\n\n";
  return r;
}

// Both headings are padded with trailing spaces to the same length, which fits the 53-character
// box interior.
constexpr std::string_view kStagedHeading = "VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ";
constexpr std::string_view kEditedHeading = "TARNWICK — VIOLATIONS IN EDITED FILE               ";

class GateRun : public GateRepo {};

TEST_F(GateRun, StagedSlopBlocksTheCommitThroughThePreCommitHook) {
  repo_.write("README.md", "demo\n");
  commit_all("start");
  std::string hook = repo_.file(".git/hooks/pre-commit");
  // The hook passes HOME and the engine root itself, because the commit below gets no environment
  // of its own.
  repo_.write(".git/hooks/pre-commit",
              "#!/bin/sh\nHOME='" + home_.path() + "' TARNWICK_ENGINE_ROOT='" + engine_.path() +
                  "' exec '" TARNWICK_BIN "' --staged --config '" + config_path() + "'\n");
  // Git runs the hook only if it is executable.
  ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
  stage("src/a.ts", kAsAnySource);

  platform::ProcessRequest commit;
  commit.argv = {"git", "commit", "-q", "-m", "add loader"};
  commit.cwd = repo_.path();
  platform::ProcessResult r = platform::run_process(commit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(kNoBaselineHint) +
                       as_any_report(kStagedHeading, "src/a.ts", 2, "Fix → retry commit."));
  // Only the "start" commit exists, so the hook's exit status 1 stopped the commit.
  EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), "1\n") << "the commit must not happen";

  // Fixing the line lets the same hook pass silently.
  stage("src/a.ts", "export function load(input: string) {\n  return input;\n}\n");
  r = platform::run_process(commit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(GateRun, StagedRunReportsOnStandardErrorWithExitStatusOne) {
  stage("src/a.ts", kAsAnySource);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string(kNoBaselineHint) +
                       as_any_report(kStagedHeading, "src/a.ts", 2, "Fix → retry commit."));
}

TEST_F(GateRun, StagedWinsOverFileAndFileGatesTheNamedFileOnly) {
  stage("src/a.ts", kAsAnySource);
  repo_.write("src/b.ts", kAsAnySource);  // not staged
  // `--staged` is chosen even though `--file` comes first, so the unstaged b.ts is never looked
  // at.
  RunResult both = run({"--file", "src/b.ts", "--staged"});
  EXPECT_EQ(both.status, 1);
  EXPECT_THAT(both.err, HasSubstr("src/a.ts:2"));
  EXPECT_THAT(both.err, Not(HasSubstr("src/b.ts")));

  RunResult file = run({"--file", "src/b.ts"});
  EXPECT_EQ(file.status, 1);
  // A `--file` run prints the edited-file heading and closing phrase, and no hint about a missing
  // baseline.
  EXPECT_EQ(file.err,
            as_any_report(kEditedHeading, "src/b.ts", 2, "Fix now while context is hot."));
}

TEST_F(GateRun, UnstagedAndCleanFilesPrintNothing) {
  stage("src/ok.ts", "export const ok = 1;\n");
  // An unstaged file with a finding is outside the staged scope.
  repo_.write("src/unstaged.ts", kAsAnySource);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no violations: no report and no baseline hint";
}

TEST_F(GateRun, FileRunReadsTheFileUnderGitsTopLevel) {
  // A configuration one level deeper than usual: the directory above it is "tools", while the
  // project root is the repository's top. A file of the same name under "tools" must not count.
  repo_.write("tools/.tarnwick/config.toml", kConfig);
  // Each run uses the nested configuration, but the working directory stays at the repository top.
  auto run_nested = [&] {
    return run_tarnwick(
        {"--file", "src/a.ts", "--config", repo_.file("tools/.tarnwick/config.toml")}, repo_.path(),
        {"HOME=" + home_.path(), "TARNWICK_ENGINE_ROOT=" + engine_.path()});
  };
  repo_.write("tools/src/a.ts", kAsAnySource);
  repo_.write("src/a.ts", "export const ok = 1;\n");
  // The finding lies only under tools/src, so a file path relative to the top level sees a clean
  // file.
  RunResult clean = run_nested();
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");

  repo_.write("tools/src/a.ts", "export const ok = 1;\n");
  repo_.write("src/a.ts", kAsAnySource);
  // Now the top-level src/a.ts holds the finding and is reported.
  RunResult blocked = run_nested();
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err,
            as_any_report(kEditedHeading, "src/a.ts", 2, "Fix now while context is hot."));
}

TEST_F(GateRun, FastTierIgnoresTheBaselineCommitTierApplies) {
  repo_.write("src/a.ts", kAsAnySource);
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);

  // An edit hook runs fast: the old finding blocks, and no baselined line is printed.
  RunResult fast = run({"--file", "src/a.ts"});
  EXPECT_EQ(fast.status, 1);
  EXPECT_EQ(fast.err,
            as_any_report(kEditedHeading, "src/a.ts", 2, "Fix now while context is hot."));

  // The commit tier applies the baseline, passes the same file, and prints one clean line.
  RunResult commit = run({"--file", "src/a.ts", "--tier", "commit"});
  EXPECT_EQ(commit.status, 0);
  EXPECT_EQ(commit.err, "TARNWICK: clean (1 pre-existing baselined violation(s) ignored)\n");

  repo_.write("src/a.ts", std::string("// moved down\n") + std::string(kAsAnySource));
  repo_.git({"add", "src/a.ts"});
  RunResult staged = run({"--staged"});
  EXPECT_EQ(staged.status, 0) << "a line move keeps the fingerprint";
  EXPECT_EQ(staged.err, "TARNWICK: clean (1 pre-existing baselined violation(s) ignored)\n");

  RunResult staged_fast = run({"--staged", "--tier", "fast"});
  EXPECT_EQ(staged_fast.status, 1);
  EXPECT_EQ(staged_fast.err, as_any_report(kStagedHeading, "src/a.ts", 3, "Fix → retry commit."));
}

TEST_F(GateRun, NewFindingBlocksNextToBaselinedOnes) {
  repo_.write("src/a.ts", kAsAnySource);
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);
  repo_.write("src/a.ts", std::string(kAsAnySource) + "export const more = load as any;\n");
  repo_.git({"add", "src/a.ts"});
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("src/a.ts:5"));
  EXPECT_THAT(r.err, Not(HasSubstr("src/a.ts:2")));
  // The count of ignored baselined findings is printed dim after the report's summary.
  EXPECT_THAT(r.err, HasSubstr("\x1b[2m1 pre-existing (baselined) violation(s) ignored.\x1b[0m\n"));
}

TEST_F(GateRun, SeveritySetsArePerScope) {
  // With this configuration, `--file` gates only critical findings and `--staged` gates only high
  // ones.
  write_config(std::string(kConfig) + "[gate]\nfile = [\"critical\"]\nstaged = [\"high\"]\n");
  stage("src/a.ts", kAsAnySource);                                             // one high finding
  stage("src/b.ts", "export const eventually = 1; // placeholder for now\n");  // one critical

  // The as-any finding is high, so it does not block a single-file run.
  RunResult file = run({"--file", "src/a.ts"});
  EXPECT_EQ(file.status, 0) << "high is not gated for one file";
  EXPECT_EQ(file.err, "");

  RunResult critical = run({"--file", "src/b.ts"});
  EXPECT_EQ(critical.status, 1);
  EXPECT_THAT(critical.err, HasSubstr("no-stubs-placeholder"));

  RunResult staged = run({"--staged"});
  EXPECT_EQ(staged.status, 1);
  EXPECT_THAT(staged.err, HasSubstr("as-any-cast"));
  EXPECT_THAT(staged.err, Not(HasSubstr("no-stubs-placeholder")));

  // When the `[gate]` table has no `staged` key, the staged set is empty and nothing staged is
  // gated.
  write_config(std::string(kConfig) + "[gate]\nfile = [\"critical\"]\n");
  RunResult empty_set = run({"--staged"});
  EXPECT_EQ(empty_set.status, 0) << "a [gate] table without `staged` gates nothing staged";
  EXPECT_EQ(empty_set.err, "");
}

TEST_F(GateRun, SuppressionMatchesRuleFileAndTrimmedLine) {
  stage("src/a.ts", kAsAnySource);
  // The suppression's lineHash is the SHA-1 of the trimmed line, with no indentation.
  std::string hash = platform::sha1_hex("const data = input as any;");
  repo_.write(
      ".tarnwick/suppressions.json",
      R"({"version": 1, "entries": [{"id": "as-any-cast", "file": "src/a.ts", "lineHash": ")" +
          hash + R"("}]})");
  // A suppressed finding leaves stderr empty, so no hint and no baseline count appear either.
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << "suppressed findings are not baselined and not counted";

  // An entry without file and lineHash makes the whole suppressions file malformed. It is treated
  // as empty, so the finding blocks again.
  repo_.write(".tarnwick/suppressions.json", R"({"entries": [{"id": "as-any-cast"}]})");
  RunResult malformed = run({"--staged"});
  EXPECT_EQ(malformed.status, 1);
  EXPECT_THAT(malformed.err, StartsWith("⚠ TARNWICK: suppressions.json malformed ("));
  EXPECT_THAT(malformed.err, HasSubstr(") — treating as EMPTY\n"));
}

TEST_F(GateRun, GitMvKeepsBaselinedFindings) {
  repo_.write("src/old name.ts", kAsAnySource);
  repo_.write("src/ü.ts", std::string("export const n = 1;\n") + std::string(kAsAnySource));
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);

  // Both renames are staged through `git mv`, so git records them as renames, and the two
  // baselined findings still match.
  repo_.git({"mv", "src/old name.ts", "src/new name.ts"});
  repo_.git({"mv", "src/ü.ts", "src/ö.ts"});
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "TARNWICK: clean (2 pre-existing baselined violation(s) ignored)\n");
}

TEST_F(GateRun, MoveThatGitDoesNotSeeAsARenameBlocks) {
  repo_.write("src/old.ts", kAsAnySource);
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);
  // The deletion and the new file are staged separately. The new file shares too little content
  // with the old one for git to pair them as a rename.
  repo_.git({"rm", "-q", "src/old.ts"});
  stage("src/new.ts",
        "import { thing } from './thing';\n"
        "  const data = input as any;\n"
        "export const a = thing;\nexport const b = thing;\nexport const c = thing;\n");
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  // Without a rename, the baselined entry for old.ts does not cover the same line in new.ts.
  EXPECT_THAT(r.err, HasSubstr("src/new.ts:2"));
}

TEST_F(GateRun, BadBaselineNeverStopsTheGate) {
  stage("src/a.ts", kAsAnySource);
  std::string report = as_any_report(kStagedHeading, "src/a.ts", 2, "Fix → retry commit.");

  // Each broken baseline prints a warning first and then the full report, and the gate still exits
  // 1.
  repo_.write(".tarnwick/baseline.json", "{}");
  RunResult no_entries = run({"--staged"});
  EXPECT_EQ(no_entries.status, 1);
  EXPECT_EQ(no_entries.err,
            "⚠ TARNWICK: baseline.json malformed (\"entries\" is not an object) — treating as "
            "EMPTY (everything is new)\n" +
                report);

  // For truncated JSON, the warning carries the parser's position.
  repo_.write(".tarnwick/baseline.json", "{\"entries\": ");
  RunResult truncated = run({"--staged"});
  EXPECT_EQ(truncated.status, 1);
  EXPECT_THAT(truncated.err, StartsWith("⚠ TARNWICK: baseline.json malformed ("));
  EXPECT_THAT(truncated.err, HasSubstr("at line 1 column"));

  std::remove(baseline_path().c_str());
  // Writing a file inside the baseline's path turns that path into a directory, and reading it
  // fails with the system's error text.
  repo_.write(".tarnwick/baseline.json/inside", "x");  // a directory cannot be read as a file
  RunResult unreadable = run({"--staged"});
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err,
            "⚠ TARNWICK: baseline.json malformed (Is a directory) — treating as EMPTY "
            "(everything is new)\n" +
                report);
}

TEST_F(GateRun, EmptyBaselineGivesNoHint) {
  // A valid but empty baseline gives neither the missing-baseline hint nor a warning.
  repo_.write(".tarnwick/baseline.json", "{\"entries\": {}}\n");
  stage("src/a.ts", kAsAnySource);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, as_any_report(kStagedHeading, "src/a.ts", 2, "Fix → retry commit."));
}

TEST_F(GateRun, LiveSecretIsMaskedInTheReport) {
  stage("src/pay.ts", "export const key = \"sk_live_abcdEXAMPLEnotREAL0123\";\n");
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("live-secret-literal"));
  // The masked secret keeps its first twelve characters and replaces each of the remaining 18 with
  // an asterisk, so the length is unchanged.
  EXPECT_THAT(r.err, HasSubstr("sk_live_abcd******************\""));
  EXPECT_THAT(r.err, Not(HasSubstr("EXAMPLEnotREAL0123")));

  // The baseline still keys the raw line: a snapshot absorbs it and the gate then passes.
  commit_all();
  // The snapshot stores no line text, and the repository scan then passes, because the entry
  // matches the raw line.
  ASSERT_EQ(run({"baseline"}).status, 0);
  EXPECT_THAT(repo_.read(".tarnwick/baseline.json"), Not(HasSubstr("EXAMPLEnotREAL0123")));
  EXPECT_EQ(run({"scan", "--scope", "repo"}).status, 0);
}

}  // namespace
}  // namespace tarnwick::e2e
