/*
 * Tests the human, JSON and GitHub output formats of `scan --scope repo`. The fixture writes one
 * as-any finding into an uncommitted, unstaged a.ts, and the repository scope still reports it.
 * Each test compares the exit status and the exact streams: the human format writes to stderr,
 * while the JSON and GitHub formats write only to stdout.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;

class ScanReport : public GateRepo {
 protected:
  // The fixture's SetUp has to run first, because it creates the repository and the configuration
  // that this file is written into.
  void SetUp() override {
    GateRepo::SetUp();
    repo_.write("src/a.ts",
                "export function f(x: unknown) {\n  return x as any; // timed out\n}\n");
  }
};

TEST_F(ScanReport, HumanFormatGoesToStandardErrorWithTheStagedHeading) {
  RunResult r = run({"scan", "--scope", "repo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Even a repository-wide scan prints the staged-files heading, padded to the box width.
  EXPECT_THAT(r.err, HasSubstr("║ VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ║"));
  EXPECT_THAT(r.err, HasSubstr("1 violation(s) in 1 file(s). Fix → retry commit."));
}

TEST_F(ScanReport, JsonFormatPrintsOnlyTheDocument) {
  // The finding's own text says "timed out": that is not an infrastructure failure.
  RunResult r = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "") << "the human text is captured, never shown";
  EXPECT_EQ(r.out,
            "{\"exitCode\":1,\"schemaVersion\":1,\"status\":\"violations\",\"violations\":[{"
            "\"category\":\"convention\",\"engine\":\"regex\",\"file\":\"src/a.ts\",\"fullLine\":"
            "\"  return x as any; // timed out\",\"id\":\"as-any-cast\",\"line\":2,\"resolution\":"
            "\"Use a precise type or a discriminated narrowing.\",\"severity\":\"high\",\"text\":"
            "\"return x as any; // timed out\"}]}\n");
}

// A hit line over a kilobyte (a minified bundle's) waits in a temporary file until the report
// writes it; it arrives whole, after the short one of the file before it.
TEST_F(ScanReport, LongLineReachesTheJsonReportWhole) {
  // The 3000 spaces push the line far past a kilobyte. The trailing 0 stops it from ending in
  // whitespace that trimming could remove.
  std::string line = "const v = y as any;" + std::string(3000, ' ') + "0";
  repo_.write("src/b.ts", line + "\n");
  RunResult r = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(r.status, 1);
  nlohmann::json doc = nlohmann::json::parse(r.out);
  // Findings are listed a.ts first, then b.ts.
  ASSERT_EQ(doc["violations"].size(), 2u);
  EXPECT_EQ(doc["violations"][0]["file"], "src/a.ts");
  EXPECT_EQ(doc["violations"][1]["file"], "src/b.ts");
  EXPECT_EQ(doc["violations"][1]["fullLine"], line);
  // "text" holds only the first 90 characters, while "fullLine" holds the whole line.
  EXPECT_EQ(doc["violations"][1]["text"], line.substr(0, 90));
}

TEST_F(ScanReport, GithubFormatPrintsOneAnnotationPerViolation) {
  // Each violation becomes one `::error` line carrying the file, the line, the title, the trimmed
  // text and the fix.
  RunResult r = run({"scan", "--scope", "repo", "--format", "github"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "::error file=src/a.ts,line=2,title=tarnwick/as-any-cast::as-any-cast: return x as "
            "any; // timed out Fix: Use a precise type or a discriminated narrowing.\n");
}

TEST_F(ScanReport, CleanRepositoryInEachFormat) {
  repo_.write("src/a.ts", "export const ok = 1;\n");
  RunResult json = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(json.status, 0);
  // A clean JSON run still prints a full document, with exit code 0 and an empty violations array.
  EXPECT_EQ(json.out,
            "{\"exitCode\":0,\"schemaVersion\":1,\"status\":\"clean\",\"violations\":[]}\n");
  RunResult github = run({"scan", "--scope", "repo", "--format", "github"});
  EXPECT_EQ(github.status, 0);
  EXPECT_EQ(github.out, "");
  RunResult human = run({"scan", "--scope", "repo", "--format", "human"});
  EXPECT_EQ(human.status, 0);
  // A clean human run writes nothing to either stream.
  EXPECT_EQ(human.out + human.err, "");
}

}  // namespace
}  // namespace tarnwick::e2e
