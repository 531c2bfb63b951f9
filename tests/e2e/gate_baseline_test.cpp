/*
 * End-to-end tests of the `baseline` subcommand. Each test builds a git repository through the
 * GateRepo fixture, runs the built binary, and compares the exit status, the exact stdout and
 * stderr text, and the JSON file written under .tarnwick. The baseline maps a fingerprint to a
 * rule, a file and, for repeated lines, a count. A plain snapshot refuses to overwrite an existing
 * file. `--update` re-absorbs every current finding and reports the difference in occurrences,
 * while `--prune` only removes entries or lowers counts. Later `--staged` and `scan` runs subtract
 * the baselined occurrences from their findings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "core/platform/process.h"
#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// This is the whole stderr text of a refused snapshot, which exits with status 2. It is compared
// with EXPECT_EQ, so any change in wording fails the test.
constexpr std::string_view kExists =
    "tarnwick: baseline.json exists — use `baseline --update` to re-snapshot (this re-absorbs ALL "
    "current violations) or `baseline --prune` to drop resolved entries\n";
// This warning is appended to stdout only when an update absorbed at least one occurrence. The
// updates below that report +0 end without it.
constexpr std::string_view kLegitimized =
    "tarnwick: ⚠ newly absorbed entries are violations being LEGITIMIZED — review before "
    "committing baseline.json\n";

// The empty subclass only gives these tests their own suite name. The repository, the
// configuration and the run helpers all come from GateRepo.
class BaselineCommand : public GateRepo {};

TEST_F(BaselineCommand, FirstSnapshotWritesTheFileInItsExactLayout) {
  // Two lines with the same text in one file share a fingerprint: one entry that counts them.
  repo_.write("src/a.ts", "  const x = foo as any;\nconst x = foo as any;\n");
  // A clean file adds no entry, so the snapshot still reports exactly one.
  repo_.write("src/b.ts", "export const ok = 1;\n");
  // The snapshot is taken of a committed tree, so a.ts is committed before `baseline` runs.
  commit_all();

  RunResult r = run({"baseline"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The message uses the singular "entry" for a count of one and prints the baseline's full path.
  EXPECT_EQ(r.out, "tarnwick: baseline written — 1 entry → " + baseline_path() + "\n");
  // MatchesRegex must match the whole file. This pins the two-space indent, a UTC timestamp with
  // milliseconds, and "count" as the last key of the entry with no trailing comma. The two
  // differently indented lines give one entry with count 2, so the leading whitespace does not
  // enter the fingerprint.
  EXPECT_THAT(
      repo_.read(".tarnwick/baseline.json"),
      MatchesRegex("\\{\n"
                   "  \"version\": 1,\n"
                   "  \"generated\": \"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                   "\\.[0-9]{3}Z\",\n"
                   "  \"entries\": \\{\n"
                   "    \"63e9dda5ac4d6e82\": \\{\n"
                   "      \"ruleId\": \"as-any-cast\",\n"
                   "      \"file\": \"src/a.ts\",\n"
                   "      \"count\": 2\n"
                   "    \\}\n"
                   "  \\}\n"
                   "\\}\n"));

  // Without repeated lines there is no count: the file is what it always was.
  repo_.write("src/a.ts", "const x = foo as any;\n");
  // With a single copy the entry has no count key, so "file" becomes its last line and carries no
  // trailing comma.
  ASSERT_EQ(run({"baseline", "--update"}).status, 0);
  EXPECT_THAT(
      repo_.read(".tarnwick/baseline.json"),
      HasSubstr("      \"ruleId\": \"as-any-cast\",\n      \"file\": \"src/a.ts\"\n    }\n"));
}

// The baseline holds how many copies of a line were there: one more copy of an old finding is
// new, wherever the copies move.
TEST_F(BaselineCommand, OneMoreCopyOfABaselinedLineBlocks) {
  repo_.write("src/a.ts", "// @ts-ignore\nlet a = 1;\n// @ts-ignore\nlet b = 2;\n");
  commit_all();
  // Only ts-suppress is listed here, and the two suppression comments are the findings that the
  // later runs count.
  write_config("baseline = [\"ts-suppress\"]\n");
  ASSERT_EQ(run({"baseline"}).status, 0);
  // The second commit takes in the new configuration and baseline.json, so each later staged
  // change holds only the a.ts edits.
  commit_all();

  // Moved around, still two: clean.
  stage("src/a.ts", "let b = 2;\n// @ts-ignore\n\n\n// @ts-ignore\nlet a = 1;\n");
  RunResult moved = run({"--staged"});
  EXPECT_EQ(moved.status, 0) << moved.err;
  // When every finding is baselined, stderr holds only this one summary line and the exit status
  // is 0.
  EXPECT_EQ(moved.err, "TARNWICK: clean (2 pre-existing baselined violation(s) ignored)\n");

  // A third copy blocks, in the commit and in CI; the first two stay old.
  stage("src/a.ts", "// @ts-ignore\nlet a = 1;\n// @ts-ignore\nlet b = 2;\n// @ts-ignore\n");
  RunResult staged = run({"--staged"});
  EXPECT_EQ(staged.status, 1) << staged.err;
  EXPECT_THAT(staged.err, HasSubstr("src/a.ts:5"));
  EXPECT_THAT(staged.err, HasSubstr("1 violation(s) in 1 file(s)"));
  EXPECT_THAT(staged.err, HasSubstr("2 pre-existing (baselined) violation(s) ignored."));
  // The repository-wide JSON scan reaches the same verdict for the working tree, which here equals
  // the staged content.
  RunResult ci = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(ci.status, 1) << ci.out;
  EXPECT_THAT(ci.out, HasSubstr("\"line\":5"));

  // A renamed file keeps its counts under its new name.
  repo_.git({"reset", "-q"});
  repo_.git({"checkout", "--", "src/a.ts"});
  repo_.git({"mv", "src/a.ts", "src/b.ts"});
  // A rename with unchanged content passes, because the baselined counts follow the file to its
  // new path.
  RunResult renamed = run({"--staged"});
  EXPECT_EQ(renamed.status, 0) << renamed.err;
  repo_.write("src/b.ts", "// @ts-ignore\nlet a = 1;\n// @ts-ignore\nlet b = 2;\n// @ts-ignore\n");
  repo_.git({"add", "src/b.ts"});
  RunResult renamed_copy = run({"--staged"});
  EXPECT_EQ(renamed_copy.status, 1) << renamed_copy.err;
  EXPECT_THAT(renamed_copy.err, HasSubstr("src/b.ts:5"));
}

TEST_F(BaselineCommand, UpdateAndPruneCountOccurrences) {
  // Three identical lines give one entry with count 3.
  repo_.write("src/a.ts", "x as any;\nx as any;\nx as any;\n");
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);

  // One copy fixed: prune lowers the count to two.
  repo_.write("src/a.ts", "x as any;\nx as any;\n");
  // Prune lowers the count from 3 to 2 without removing the entry, so it reports 0 removed and 1
  // kept.
  RunResult prune = run({"baseline", "--prune"});
  EXPECT_EQ(prune.out, "tarnwick: baseline pruned — 0 resolved entries removed, 1 kept\n");
  EXPECT_THAT(repo_.read(".tarnwick/baseline.json"), HasSubstr("\"count\": 2\n"));

  // Copies come back: prune never raises a count; the update absorbs the two extra copies.
  repo_.write("src/a.ts", "x as any;\nx as any;\nx as any;\nx as any;\n");
  // With four copies present, prune leaves the count at 2.
  run({"baseline", "--prune"});
  EXPECT_THAT(repo_.read(".tarnwick/baseline.json"), HasSubstr("\"count\": 2\n"));
  // The update raises the count from 2 to 4 and reports +2. After an update the message uses
  // "entries" even for one entry.
  RunResult update = run({"baseline", "--update"});
  EXPECT_EQ(update.out,
            "tarnwick: baseline updated — 1 entries (+2 newly absorbed, −0 resolved) — absorbed: "
            "as-any-cast×2\n" +
                std::string(kLegitimized));
  EXPECT_THAT(repo_.read(".tarnwick/baseline.json"), HasSubstr("\"count\": 4\n"));

  // All gone: the update counts every occurrence resolved, and prune drops the entry.
  repo_.write("src/a.ts", "export const ok = 1;\n");
  // Resolved counts occurrences, not entries: the entry held 4, hence −4. With nothing absorbed
  // there is neither an absorbed list nor the warning.
  EXPECT_EQ(run({"baseline", "--update"}).out,
            "tarnwick: baseline updated — 0 entries (+0 newly absorbed, −4 resolved)\n");
}

TEST_F(BaselineCommand, SnapshotOfACleanRepositoryIsEmpty) {
  repo_.write("src/b.ts", "export const ok = 1;\n");
  commit_all();
  RunResult r = run({"baseline"});
  EXPECT_EQ(r.status, 0);
  // An empty snapshot still writes the file, and its message uses the plural "0 entries".
  EXPECT_EQ(r.out, "tarnwick: baseline written — 0 entries → " + baseline_path() + "\n");
  // An empty entries object is written as `{}` on one line, right before the closing brace.
  EXPECT_THAT(repo_.read(".tarnwick/baseline.json"), HasSubstr("  \"entries\": {}\n}\n"));
}

TEST_F(BaselineCommand, ExistingFileIsNotOverwrittenWithoutUpdate) {
  repo_.write("src/a.ts", "const x = foo as any;\n");
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);
  std::string before = repo_.read(".tarnwick/baseline.json");

  // The second plain snapshot exits 2 with empty stdout and leaves the file byte for byte as
  // before.
  RunResult r = run({"baseline"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kExists);
  EXPECT_EQ(repo_.read(".tarnwick/baseline.json"), before);
}

TEST_F(BaselineCommand, UpdateCountsNewlyAbsorbedAndResolved) {
  // The two lines differ in text, so they give two separate as-any entries.
  repo_.write("src/a.ts", "const x = foo as any;\nconst y = bar as any;\n");
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);

  // One finding fixed, two new ones of one rule and one of another.
  repo_.write("src/a.ts",
              "const x = foo as any;\nconst z = baz as any;\nconst w = qux as any;\n"
              "// placeholder for now\n");
  // Here x stays, y is resolved (−1), z and w are new as-any findings (+2), and the placeholder
  // comment is a new no-stubs-placeholder (+1). That leaves 1 + 3 = 4 entries.
  RunResult r = run({"baseline", "--update"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tarnwick: baseline updated — 4 entries (+3 newly absorbed, −1 resolved) — absorbed: "
            "as-any-cast×2, no-stubs-placeholder×1\n" +
                std::string(kLegitimized));

  // A second update over unchanged files absorbs and resolves nothing.
  RunResult again = run({"baseline", "--update"});
  EXPECT_EQ(again.out, "tarnwick: baseline updated — 4 entries (+0 newly absorbed, −0 resolved)\n");
}

TEST_F(BaselineCommand, UpdateAndPruneTogetherUpdate) {
  repo_.write("src/a.ts", "const x = foo as any;\n");
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);
  // When both flags are given, the update runs, and the output is the update's message, not the
  // prune's.
  RunResult r = run({"baseline", "--prune", "--update"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tarnwick: baseline updated — 1 entries (+0 newly absorbed, −0 resolved)\n");
}

TEST_F(BaselineCommand, UpdateOverAnUnreadableFileAbsorbsEverything) {
  repo_.write("src/a.ts", "const x = foo as any;\n");
  commit_all();
  // An update treats an unparsable baseline as empty, so every current finding counts as newly
  // absorbed and the run still exits 0.
  repo_.write(".tarnwick/baseline.json", "not json");
  RunResult r = run({"baseline", "--update"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "tarnwick: baseline updated — 1 entries (+1 newly absorbed, −0 resolved) — absorbed: "
            "as-any-cast×1\n" +
                std::string(kLegitimized));
}

TEST_F(BaselineCommand, PruneDropsResolvedEntriesOnly) {
  // This gives three entries: two as-any lines with different text and one placeholder comment.
  repo_.write("src/a.ts", "const x = foo as any;\nconst y = bar as any;\n// placeholder for now\n");
  commit_all();
  ASSERT_EQ(run({"baseline"}).status, 0);

  RunResult nothing = run({"baseline", "--prune"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "tarnwick: baseline pruned — 0 resolved entries removed, 3 kept\n");

  // A fixed finding goes; a new one is not absorbed by a prune.
  repo_.write("src/a.ts", "const x = foo as any;\n// placeholder for now\nconst n = m as any;\n");
  RunResult one = run({"baseline", "--prune"});
  EXPECT_EQ(one.status, 0);
  // For a count of one the message uses the singular "entry".
  EXPECT_EQ(one.out, "tarnwick: baseline pruned — 1 resolved entry removed, 2 kept\n");
  std::string file = repo_.read(".tarnwick/baseline.json");
  EXPECT_THAT(file, HasSubstr("no-stubs-placeholder"));
  // Each entry has exactly one "ruleId" key, so counting that key's occurrences counts the entries
  // left in the file.
  size_t entries = 0;
  for (size_t at = file.find("\"ruleId\""); at != std::string::npos;
       at = file.find("\"ruleId\"", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u);
  RunResult gate = run({"scan", "--scope", "repo"});
  EXPECT_EQ(gate.status, 1) << "the new finding still blocks";
  EXPECT_THAT(gate.err, HasSubstr("src/a.ts:3"));
  EXPECT_THAT(gate.err, HasSubstr("2 pre-existing (baselined) violation(s) ignored."));
}

TEST_F(BaselineCommand, PruneNeedsAValidBaseline) {
  // Prune, unlike update, refuses with status 2 when no baseline file exists.
  RunResult missing = run({"baseline", "--prune"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "tarnwick: no valid baseline to prune\n");

  // An entry given as an array instead of an object also makes the baseline invalid for prune, and
  // the file is left as it was.
  repo_.write(".tarnwick/baseline.json", "{\"entries\": {\"a\": [\"only-one\"]}}");
  RunResult malformed = run({"baseline", "--prune"});
  EXPECT_EQ(malformed.status, 2);
  EXPECT_EQ(malformed.err, "tarnwick: no valid baseline to prune\n");
  EXPECT_EQ(repo_.read(".tarnwick/baseline.json"), "{\"entries\": {\"a\": [\"only-one\"]}}");
}

TEST_F(BaselineCommand, WriteFailureGivesTheSystemTextAndKeepsTheOldFile) {
  repo_.write("src/a.ts", "const x = foo as any;\n");
  commit_all();
  // This valid baseline is the content that must survive the failed write.
  repo_.write(".tarnwick/baseline.json", "{\"entries\": {}}\n");

  // A zero file-size limit makes the write fail with EFBIG, also for root; the signal it would
  // raise is ignored so that the write returns the error.
  platform::ProcessRequest req;
  // Under `sh -c`, the argument after the script becomes $0, so "$@" expands to the binary
  // followed by its arguments.
  req.argv = {"sh",       "-c",         "trap '' XFSZ; ulimit -f 0; exec \"$@\"",
              "sh",       TARNWICK_BIN, "baseline",
              "--update", "--config",   config_path()};
  req.cwd = repo_.path();
  // This replaces the whole environment, so the same HOME and engine root that GateRepo::run adds
  // are set here by hand.
  req.env = std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + home_.path(),
                                     "TARNWICK_ENGINE_ROOT=" + engine_.path()};
  platform::ProcessResult r = platform::run_process(req);
  // A failed write exits 1, unlike the refusals above, which exit 2.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  // The error ends with the system's text for the errno.
  EXPECT_EQ(r.err, "tarnwick: write " + baseline_path() + ": File too large\n");
  // The old content is intact, so the failed write did not truncate the existing file.
  EXPECT_EQ(repo_.read(".tarnwick/baseline.json"), "{\"entries\": {}}\n");

  // A directory in the file's place cannot be replaced either.
  std::remove(baseline_path().c_str());
  repo_.write(".tarnwick/baseline.json/keep", "x");
  RunResult dir = run({"baseline", "--update"});
  EXPECT_EQ(dir.status, 1);
  // With a directory at the target path, the write fails with the system's directory error and
  // exit status 1.
  EXPECT_EQ(dir.err, "tarnwick: write " + baseline_path() + ": Is a directory\n");
  EXPECT_EQ(repo_.read(".tarnwick/baseline.json/keep"), "x");
}

}  // namespace
}  // namespace tarnwick::e2e
