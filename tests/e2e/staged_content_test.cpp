/*
 * Runs the tarnwick binary in throwaway git repositories to show that a --staged run reads each
 * file's content from the index, not the working tree, and reports the files where the two differ
 * or where the index holds no readable text. Each StagedContent test starts from one committed,
 * clean src/a.ts. It then stages content and writes different content to disk, and checks the exit
 * status and stderr. kSlop is the as-any cast the built-in rules flag, and finding() builds the
 * report line the tests look for. StagedAst does the same for the AST step and passes its config
 * explicitly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/files.h"
#include "core/platform/process.h"
#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// A line that breaks the as-any-cast rule; appended after kClean it lands on the file's second
// line.
constexpr std::string_view kSlop = "export const a = input as any;\n";
constexpr std::string_view kClean = "export const a = 1;\n";
// One test compares the whole of stderr with this text, so every byte, including the trailing
// newline, must match what the program prints.
constexpr std::string_view kUnstagedNote =
    "⚠ TARNWICK: 1 staged file(s) also have unstaged changes — the checkers saw the working tree, "
    "the rules the staged content\n";

// The first line of the report's one finding: "as-any-cast <file>:<line>".
std::string finding(std::string_view file, int line) {
  // The codes around the rule id come from the coloured report: an ANSI reset after the id, then
  // dim for the location.
  return "as-any-cast\x1b[0m \x1b[2m" + std::string(file) + ":" + std::to_string(line);
}

// A staged run reads what the index holds, not the working tree.
class StagedContent : public GateRepo {
 protected:
  // Committing a clean src/a.ts gives HEAD something to compare with, so src/a.ts counts as staged
  // only when a test stages it again.
  void SetUp() override {
    GateRepo::SetUp();
    stage("src/a.ts", kClean);
    commit_all("start");
  }
};

TEST_F(StagedContent, SlopStagedWhileTheWorkingTreeHoldsTheFixBlocks) {
  // The index gets the slop on the second line; writing the working copy afterwards leaves the
  // index as it was, so only a run that reads the index can see the slop.
  stage("src/a.ts", std::string(kClean) + std::string(kSlop));
  repo_.write("src/a.ts", kClean);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(finding("src/a.ts", 2)));
  // The notice appears because the staged file also differs on disk.
  EXPECT_THAT(r.err, HasSubstr(kUnstagedNote));

  // The fast tier runs no checkers, so it says nothing about them.
  RunResult fast = run({"--staged", "--tier", "fast"});
  // The rule finding does not depend on the checkers, so the fast tier still blocks.
  EXPECT_EQ(fast.status, 1);
  EXPECT_THAT(fast.err, Not(HasSubstr("unstaged")));
}

TEST_F(StagedContent, SlopOnlyInUnstagedLinesDoesNotBlock) {
  // The staged version adds a harmless second line; the slop exists only on disk, so the run
  // passes and the notice is all it prints.
  stage("src/a.ts", std::string(kClean) + "export const b = 2;\n");
  repo_.write("src/a.ts", std::string(kClean) + std::string(kSlop));
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kUnstagedNote);

  // The same slop in the working tree is still found by the edit and repository runs.
  EXPECT_EQ(run({"--file", "src/a.ts"}).status, 1);
  EXPECT_EQ(run({"scan", "--scope", "repo"}).status, 1);
}

TEST_F(StagedContent, StagedFileDeletedFromTheWorkingTreeIsChecked) {
  stage("src/b.ts", kSlop);
  // With the working copy gone only the index blob is left, and the run must still read it and
  // report its first line.
  ASSERT_EQ(::unlink(repo_.file("src/b.ts").c_str()), 0);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(finding("src/b.ts", 1)));
}

TEST_F(StagedContent, AgreeingIndexAndWorkingTreeGiveNoNotice) {
  // Index and working copy hold the same bytes for both files, so no file has unstaged changes;
  // the run still blocks on src/a.ts.
  stage("src/a.ts", kSlop);
  stage("src/b.ts", kClean);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, Not(HasSubstr("⚠ TARNWICK: 1 staged")));
  EXPECT_THAT(r.err, Not(HasSubstr("unstaged")));
}

TEST_F(StagedContent, EncodingsOfTheStagedContent) {
  // Staged Latin-1 slop (the working tree holds the fix), a binary file, UTF-16 slop.
  stage("src/latin1.ts", "// caf\xE9\nconst x = y as any;\n");
  repo_.write("src/latin1.ts", kClean);
  // The explicit length of 8 keeps the bytes after the NUL, which a constructor from a plain C
  // string would drop; the NUL marks the file binary, so the cast it spells is never reported.
  stage("src/blob.ts", std::string("as any\0\x01", 8));
  std::string utf16 = "\xFF\xFE";
  // Each ASCII byte of kSlop is followed by a zero byte after an FF FE byte-order mark, which is
  // little-endian UTF-16. The finding on its first line shows these NULs do not make the file
  // count as binary.
  for (char c : std::string(kSlop)) utf16 += std::string{c, '\0'};
  stage("src/wide.ts", utf16);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: src/latin1.ts: not valid UTF-8 — checked with invalid "
                               "bytes replaced\n"));
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: src/blob.ts: binary (NUL byte) — not checked\n"));
  // The invalid byte sits on the first line, so the cast on the second line is still found after
  // replacement.
  EXPECT_THAT(r.err, HasSubstr(finding("src/latin1.ts", 2)));
  EXPECT_THAT(r.err, HasSubstr(finding("src/wide.ts", 1)));
  EXPECT_THAT(r.err, Not(HasSubstr(finding("src/blob.ts", 1))));
}

// The encoding warnings must not count as a run error: the JSON carries no error status, and the
// exit status of 1 comes from the finding alone.
TEST_F(StagedContent, EncodingWarningsAreNoInfrastructureFailure) {
  repo_.write("src/latin1.ts", "// caf\xE9\nconst x = y as any;\n");
  repo_.write("src/blob.ts", std::string("\0\0\0", 3));
  RunResult json = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(json.status, 1) << json.out;
  EXPECT_THAT(json.out, Not(HasSubstr("\"status\":\"error\"")));
  RunResult file = run({"--file", "src/latin1.ts"});
  EXPECT_EQ(file.status, 1);
  EXPECT_THAT(file.err, HasSubstr("src/latin1.ts: not valid UTF-8"));
}

TEST_F(StagedContent, EntriesThatAreNotStagedTextAreNotChecked) {
  // A symbolic link whose target holds slop, a submodule entry and an intent-to-add file: none
  // has staged text, and nothing is read through the working tree in its place.
  repo_.write("slop.txt", kSlop);
  // The link is resolved from src/, so it points at the top-level slop.txt; git stages the link
  // itself, not its target.
  ASSERT_EQ(::symlink("../slop.txt", repo_.file("src/link.ts").c_str()), 0);
  repo_.git({"add", "src/link.ts"});
  // A gitlink entry (mode 160000) added straight to the index, with no object behind it.
  repo_.git({"update-index", "--add", "--cacheinfo",
             "160000,1111111111111111111111111111111111111111,src/sub.ts"});
  repo_.write("src/later.ts", kSlop);
  // git add -N records the path with no content, so the index offers nothing to check even though
  // the disk holds slop.
  repo_.git({"add", "-N", "src/later.ts"});
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("as-any")));
}

TEST_F(StagedContent, StagedBlobGitCannotGiveIsNotReplacedByTheWorkingTree) {
  repo_.write("src/lost.ts", kSlop);
  // An index entry naming a blob the repository lacks: git cannot produce it, so the run must warn
  // and skip the file rather than read the slop from disk.
  repo_.git({"update-index", "--add", "--cacheinfo",
             "100644,1234567890123456789012345678901234567890,src/lost.ts"});
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("⚠ TARNWICK: src/lost.ts: staged content could not be read from git "
                               "— not checked\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("as-any")));
}

TEST_F(StagedContent, UnmergedFileIsCheckedAsInTheWorkingTreeWithANotice) {
  repo_.git({"checkout", "-q", "-b", "side"});
  stage("src/a.ts", "export const a = 2;\n");
  commit_all("side");
  // Both branches changed the first line of src/a.ts in different ways, so the merge below
  // conflicts.
  repo_.git({"checkout", "-q", "main"});
  stage("src/a.ts", "export const a = 3;\n");
  commit_all("main");
  // This calls run_process directly because TempDir::git would fail the test on git's nonzero
  // exit, which is expected here.
  platform::ProcessRequest merge{{"git", "merge", "-q", "side"}, repo_.path(), {}};
  ASSERT_FALSE(platform::run_process(merge).ok()) << "the merge must conflict";
  repo_.write("src/a.ts", kSlop);  // resolved badly, not yet added

  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err,
              HasSubstr("⚠ TARNWICK: src/a.ts: unmerged (merge conflict) — checked as in the "
                        "working tree\n"));
  EXPECT_THAT(r.err, HasSubstr(finding("src/a.ts", 1)));
}

TEST_F(StagedContent, VeryLargeStagedBlobIsReadWhole) {
  std::string big;
  for (int i = 0; i < 400'000; ++i) big += "export const value = 1;\n";
  stage("src/big.ts", big + std::string(kSlop));
  repo_.write("src/big.ts", kClean);
  RunResult r = run({"--staged"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(finding("src/big.ts", 400'001)));
}

// The AST step examines the staged content too, through a private copy.
class StagedAst : public GateRepo {
 protected:
  // Passes the fixture's config explicitly and sets HOME to the fixture's home, so user-level
  // files come from the test's own directory.
  RunResult run_with_engine(std::vector<std::string> args) const {
    args.push_back("--config");
    args.push_back(config_path());
    return run_tarnwick(args, repo_.path(), {"HOME=" + home_.path()});
  }
};

// The empty catch is on the fourth line; kHandledCatch rethrows instead.
constexpr std::string_view kEmptyCatch =
    "export async function load(url: string) {\n"
    "  try {\n"
    "    return await fetch(url);\n"
    "  } catch {}\n"
    "}\n";
constexpr std::string_view kHandledCatch =
    "export async function load(url: string) {\n"
    "  try {\n"
    "    return await fetch(url);\n"
    "  } catch (e) {\n"
    "    throw e;\n"
    "  }\n"
    "}\n";

TEST_F(StagedAst, FindingsComeFromTheStagedContentUnderTheRealPath) {
  stage("src/deep/load.ts", kEmptyCatch);
  repo_.write("src/deep/load.ts", kHandledCatch);
  stage("src/other.ts", kHandledCatch);
  repo_.write("src/other.ts", kEmptyCatch);  // unstaged: not the commit's
  RunResult r = run_with_engine({"--staged", "--tier", "fast"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The fourth line is where the empty catch sits in the staged version; the working copy of this
  // file has none.
  EXPECT_THAT(r.err, HasSubstr("empty-catch-block\x1b[0m \x1b[2msrc/deep/load.ts:4"));
  EXPECT_THAT(r.err, Not(HasSubstr("src/other.ts")));
  // Nothing with the tarnwick-sg- prefix may appear; the finding carries only the real path.
  EXPECT_THAT(r.err, Not(HasSubstr("tarnwick-sg-")));
}

}  // namespace
}  // namespace tarnwick::e2e
