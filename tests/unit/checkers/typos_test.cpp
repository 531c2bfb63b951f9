/*
 * Tests the typos checker. parse_typos_output reads JSON lines, keeps well-formed "typo" records
 * and rejects the whole output on any non-JSON line. typos_violation builds the message from the
 * word and its corrections. typos_targets and typos_paths choose what to scan from the roots,
 * root-level documentation files and the scope. run_typos passes "--format json" plus the paths,
 * treats exit 2 as findings, and treats other exits, signals, timeouts and unparsable output as
 * failures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/checkers/checker.h"
#include "core/checkers/parsers.h"
#include "core/platform/files.h"
#include "tests/unit/checkers/stand_in.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::TempProject;
using Paths = std::vector<std::string>;

TEST(TyposParse, TypoLinesBecomeRecords) {
  // Traced: blank lines, non-typo objects, the capitalised "Typo", the JSON array and records with
  // an empty path or typo are skipped; a missing or negative line_num becomes 1; non-string
  // corrections are dropped; leading spaces are accepted.
  auto records = parse_typos_output(
      R"({"type":"typo","path":"docs/guide.md","line_num":4,"byte_offset":2,"typo":"teh","corrections":["the","ten"]}

{"type":"binary_file","path":"logo.png"}
  {"type":"typo","path":"src/a.ts","typo":"recieve","corrections":[1,"receive",null]}
{"type":"typo","path":"src/b.ts","line_num":-3,"typo":"wierd"}
{"type":"typo","path":"","typo":"empty"}
{"type":"typo","path":"src/c.ts","typo":""}
{"type":"Typo","path":"src/c.ts","typo":"teh"}
["type","typo"]
)");
  ASSERT_TRUE(records) << records.error();
  EXPECT_THAT(*records, ElementsAre(TyposRecord{"docs/guide.md", 4, "teh", {"the", "ten"}},
                                    TyposRecord{"src/a.ts", 1, "recieve", {"receive"}},
                                    TyposRecord{"src/b.ts", 1, "wierd", {}}));
}

TEST(TyposParse, BadLineDropsEverything) {
  auto records = parse_typos_output(
      "{\"type\":\"typo\",\"path\":\"a.md\",\"typo\":\"teh\"}\n"
      "\n"
      "error: unexpected argument '--frmat'\n");
  ASSERT_FALSE(records);
  EXPECT_THAT(records.error(), StartsWith("typos JSON parse error: line 3: "));
  // Empty output succeeds with no records.
  auto empty = parse_typos_output("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(TyposViolation, MessageQuotesTheWordAndItsCorrections) {
  TempProject dir;
  dir.write("docs/guide.md", "# Guide\nSee teh docs.\n");
  struct Case {
    std::vector<std::string> corrections;
    const char* text;
  };
  // Corrections appear in backticks joined by ", "; with none, the text becomes "possible typo".
  for (const Case& c : {Case{{"the", "ten"}, "`teh` should be `the`, `ten`"},
                        Case{{"the"}, "`teh` should be `the`"}, Case{{}, "possible typo: `teh`"}}) {
    Violation v =
        typos_violation(dir.path(), TyposRecord{"./docs/guide.md", 2, "teh", c.corrections});
    EXPECT_EQ(v, (Violation{"typos-typo", "high", "spelling", "docs/guide.md", 2, "See teh docs.",
                            c.text, "Fix the typo or add a project-specific typos allowlist entry.",
                            "checker:typos"}));
  }
}

TEST(TyposPaths, TargetsAndTheFilesUnderThem) {
  TempProject dir;
  dir.init_git();
  for (const char* path : {"src/a.ts", "docs/guide.md", "docsx/guide.md", "README.md",
                           "SECURITY.md", "notes.md", "docs/img/logo.png"}) {
    dir.write(path, "text\n");
  }
  dir.git({"add", "-A"});
  // A root that is also a documentation name counts once; missing ones not at all.
  LoadedConfig config = dir.config({"src", "docs", "lib"});
  // Existing roots in the given order (lib is missing, docs appears once), then root-level
  // README.md and SECURITY.md; notes.md is not one of them.
  EXPECT_EQ(typos_targets(config), (Paths{"src", "docs", "README.md", "SECURITY.md"}));
  EXPECT_EQ(typos_paths(config, CheckScope{"full", {}}), typos_targets(config));
  // Staged scope lists the files git knows under the targets, sorted, including the png; docsx is
  // not under "docs", since whole path components must match.
  EXPECT_EQ(typos_paths(config, CheckScope{"staged", {}}),
            (Paths{"README.md", "SECURITY.md", "docs/guide.md", "docs/img/logo.png", "src/a.ts"}));
  // File scope keeps listed, existing files under a target after stripping "./"; a directory, a
  // file in docsx and a missing file are all dropped.
  EXPECT_EQ(
      typos_paths(
          config,
          CheckScope{"file", {"./docs/guide.md", "docsx/guide.md", "docs", "src/missing.ts"}}),
      Paths{"docs/guide.md"});

  TempProject bare;
  EXPECT_TRUE(typos_targets(bare.config()).empty());
}

class TyposRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write("docs/guide.md", "# Guide\nSee teh docs.\n"); }
  // Each call rewrites the script at tools/typos and names it by absolute path in the table's
  // "bin"; more appends keys such as "timeout".
  CheckerOutput run(const std::string& body, std::string_view more = "") const {
    std::string program = testing::stand_in(dir_, "tools/typos", body);
    return run_typos(dir_.config({"docs"}), CheckerTable(testing::bin_table(program, more)),
                     CheckScope{"full", {}});
  }

  TempProject dir_;
};

TEST_F(TyposRun, ExitTwoMeansTyposFound) {
  CheckerOutput found = run(
      R"(echo '{"type":"typo","path":"./docs/guide.md","line_num":2,"typo":"teh","corrections":["the"]}'
exit 2
)");
  // The arguments are the JSON format flag, then the target paths.
  EXPECT_EQ(dir_.read("tools/typos.args"), "--format\njson\ndocs\n");
  EXPECT_TRUE(found.errors.empty());
  ASSERT_EQ(found.violations.size(), 1u);
  EXPECT_EQ(found.violations[0].file, "docs/guide.md");
  EXPECT_EQ(found.violations[0].full_line, "See teh docs.");
}

TEST_F(TyposRun, OtherExitsAndGarbageAreFailures) {
  // Stderr becomes the failure text; in the next case stdout is used and takes precedence over the
  // signal.
  EXPECT_THAT(run("echo 'error: unknown config key' >&2; exit 1\n").errors,
              ElementsAre("typos failed: error: unknown config key"));
  EXPECT_THAT(run("echo 'only stdout'; kill -9 $$\n").errors,
              ElementsAre("typos failed: only stdout"));
  EXPECT_THAT(run("sleep 30\n", R"(, "timeout": 1)").errors,
              ElementsAre("typos failed: timed out after 1s (killed by signal 15)"));
  // Exit 2 with non-JSON output is a parse failure, not findings.
  CheckerOutput garbage = run("echo 'not json'; exit 2\n");
  ASSERT_EQ(garbage.errors.size(), 1u);
  EXPECT_THAT(garbage.errors[0], StartsWith("typos JSON parse error: line 1: "));
  CheckerOutput clean = run("exit 0\n");
  EXPECT_TRUE(clean.errors.empty());
  EXPECT_TRUE(clean.violations.empty());
}

TEST_F(TyposRun, NoTargetOrNoProgram) {
  // With docs removed there is nothing to scan, so the program is never started (no args file).
  platform::remove_tree(dir_.file("docs"));
  EXPECT_TRUE(run("echo garbage\n").errors.empty());
  EXPECT_FALSE(platform::exists(dir_.file("tools/typos.args")));

  CheckerTable gone(testing::bin_table(dir_.file("tools/nothing")));
  // A configured bin that does not exist: detect gives the long reason and run reports "no typos
  // binary".
  EXPECT_EQ(detect_typos(dir_.config(), gone).reason, "no typos binary (configured/local/PATH)");
  EXPECT_THAT(run_typos(dir_.config(), gone, CheckScope{"full", {}}).errors,
              ElementsAre("no typos binary"));
}

}  // namespace
}  // namespace tarnwick
