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

TEST(ActionlintParse, JsonFindings) {
  // Field names match in lower or capitalised form. The file comes from the first of filepath,
  // file and path that is a string. A missing or non-string kind becomes "issue". A line or column
  // that is not a positive number becomes 1.
  auto records = parse_actionlint_json(R"([
    {"message": "bad key", "filepath": ".github/workflows/ci.yml", "line": 3, "column": 5,
     "kind": "syntax-check", "snippet": "  foo: 1"},
    {"Message": "upper", "Filepath": "a.yml", "Line": 7, "Column": 2, "Kind": "expression"},
    {"message": "first string wins", "filepath": 3, "file": "b.yml", "path": "c.yml"},
    {"message": "bad positions", "path": "d.yml", "line": -2, "column": "9", "kind": 4},
    {"message": "empty file", "filepath": "", "file": "e.yml"},
    {"message": "", "filepath": "f.yml"},
    ["not", "an", "object"]
  ])");
  ASSERT_TRUE(records) << records.error();
  // Records whose chosen file is empty, like the "e.yml" one where an empty filepath string wins,
  // records with an empty message, and non-objects are all dropped.
  EXPECT_THAT(*records, ElementsAre(ActionlintRecord{".github/workflows/ci.yml", 3, 5,
                                                     "syntax-check", "bad key"},
                                    ActionlintRecord{"a.yml", 7, 2, "expression", "upper"},
                                    ActionlintRecord{"b.yml", 1, 1, "issue", "first string wins"},
                                    ActionlintRecord{"d.yml", 1, 1, "issue", "bad positions"}));
  // Empty or blank input, a lone object and JSON null all parse successfully to no records; only
  // text that is not JSON is an error.
  for (const char* none : {"", " \n", "{\"message\": \"x\"}", "null"}) {
    auto empty = parse_actionlint_json(none);
    ASSERT_TRUE(empty) << none;
    EXPECT_TRUE(empty->empty()) << none;
  }
  // actionlint's plain-text format is not JSON, so the JSON parser rejects it with a prefixed
  // message instead of recovering records.
  auto bad = parse_actionlint_json("ci.yml:3:5: bad key [syntax-check]");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error(), StartsWith("actionlint JSON parse error: "));
}

TEST(ActionlintParse, TextLines) {
  const std::string text =
      "\x1b[1m.github/workflows/ci.yml\x1b[0m:\x1b[2m3\x1b[0m:5: bad key [syntax-check]\n"
      "  |\n"
      "3 |   foo: 1\n"
      "  |   ^~~~\n"
      ".github\\workflows\\win.yml:10:1: no kind here\n"
      "a.yml:99999999999:2: huge line [expression]\n"
      "   b.yml:4:6:   spaced   [kind_2]   \n"
      "c.yml:1:2:no blank after the colon [x]\n"
      "\n"
      "2 errors found\n";
  // Colour codes are stripped before matching and backslashes in paths become forward slashes. A
  // line number too large to hold becomes 1, surrounding blanks are trimmed, and a missing
  // bracketed kind gives "issue". Lines with no blank after the third colon, the excerpt lines and
  // the summary are ignored.
  EXPECT_THAT(
      parse_actionlint_text(text),
      ElementsAre(ActionlintRecord{".github/workflows/ci.yml", 3, 5, "syntax-check", "bad key"},
                  ActionlintRecord{".github/workflows/win.yml", 10, 1, "issue", "no kind here"},
                  ActionlintRecord{"a.yml", 1, 2, "expression", "huge line"},
                  ActionlintRecord{"b.yml", 4, 6, "kind_2", "spaced"}));
}

TEST(ActionlintKindSlug, KeepsWordCharactersAndJoinsTheRest) {
  struct Case {
    const char* kind;
    const char* slug;
  } cases[] = {
      {"syntax-check", "syntax-check"},
      {"Syntax Check!", "syntax-check"},
      {"shell_check", "shell_check"},
      {"  a -- b  ", "a---b"},  // kept "-" characters stay; only added ones are single
      {"a  b", "a-b"},
      {"Über kind", "ber-kind"},
      {"!!!", "issue"},
      {"", "issue"},
  };
  // Letters are lowercased, each run of other characters between kept ones becomes one "-", and
  // leading and trailing runs vanish. An empty result becomes "issue". Non-ASCII letters count as
  // other characters, so "Über" loses its first letter.
  for (const Case& c : cases) EXPECT_EQ(actionlint_kind_slug(c.kind), c.slug) << c.kind;
}

TEST(ActionlintViolation, FromARecord) {
  TempProject dir;
  dir.write(".github/workflows/ci.yml", "on: push\njobs:\n  foo: 1\n");
  // The absolute record path is made relative to the project root, full_line is read from that
  // file at the record's line, and the slugged kind forms the id after "actionlint-".
  EXPECT_EQ(actionlint_violation(dir.path(), ActionlintRecord{dir.file(".github/workflows/ci.yml"),
                                                              3, 5, "Syntax Check!", "bad key"}),
            (Violation{"actionlint-syntax-check", "high", "workflow", ".github/workflows/ci.yml", 3,
                       "  foo: 1", "bad key",
                       "Fix the GitHub Actions workflow issue reported by actionlint.",
                       "checker:actionlint"}));
}

TEST(WorkflowFiles, YamlFilesUnderTheWorkflowDirectory) {
  TempProject dir;
  dir.init_git();
  for (const char* path :
       {".github/workflows/z.yml", ".github/workflows/a.yaml", ".github/workflows/.yml",
        ".github/workflows/notes.txt", ".github/workflows/sub/nested.yml", ".github/dependabot.yml",
        "ci/workflow.yml"}) {
    dir.write(path, "on: push\n");
  }
  dir.mkdir(".github/workflows/dir.yml");
  dir.git({"add", "-A"});
  LoadedConfig config = dir.config();
  // The staged scope keeps .yml and .yaml files under .github/workflows, nested ones included. It
  // skips a file named just ".yml", other extensions, YAML elsewhere and the directory named
  // dir.yml.
  EXPECT_EQ(workflow_files(config, CheckScope{"staged", {}}),
            (Paths{".github/workflows/a.yaml", ".github/workflows/sub/nested.yml",
                   ".github/workflows/z.yml"}));
  // A leading "./" on a file-scope path is normalised away before matching.
  EXPECT_EQ(workflow_files(config, CheckScope{"file", {"./.github/workflows/z.yml"}}),
            Paths{".github/workflows/z.yml"});
  // The full scope lists only the workflow directory's direct entries, so the nested file is
  // absent here.
  EXPECT_EQ(workflow_files(config, CheckScope{"full", {}}),
            (Paths{".github/workflows/a.yaml", ".github/workflows/z.yml"}));

  TempProject empty;
  // A project without a workflow directory gives an empty list, not an error.
  EXPECT_TRUE(workflow_files(empty.config(), CheckScope{"full", {}}).empty());
}

class ActionlintRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_.write(".github/workflows/ci.yml", "on: push\njobs:\n  foo: 1\n"); }
  // `json` runs for the first attempt (arguments "-format", "{{json .}}", files), `text` for the
  // plain second one.
  CheckerOutput run(const std::string& json, const std::string& text) const {
    std::string program =
        testing::stand_in(dir_, "tools/actionlint",
                          "if [ \"$1\" = -format ]; then\n" + json + "\nelse\n" + text + "\nfi\n");
    return run_actionlint(dir_.config(), CheckerTable(testing::bin_table(program)),
                          CheckScope{"full", {}});
  }
  std::string args() const { return dir_.read("tools/actionlint.args"); }

  TempProject dir_;
};

TEST_F(ActionlintRun, JsonFindings) {
  CheckerOutput out = run(
      R"(echo '[{"message":"bad key","filepath":".github/workflows/ci.yml","line":3,"column":5,"kind":"syntax-check"}]'; exit 1)",
      "exit 9");
  // A nonzero exit with parsable JSON counts as findings, not as a failure.
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].id, "actionlint-syntax-check");
  EXPECT_EQ(out.violations[0].full_line, "  foo: 1");
  EXPECT_EQ(args(), "-format\n{{json .}}\n.github/workflows/ci.yml\n");  // no second attempt
}

TEST_F(ActionlintRun, FallsBackToTextOnce) {
  // Unparsable JSON, then plain findings (on standard error, in colour).
  CheckerOutput out = run("echo 'flag provided but not defined: -format'; exit 0",
                          "printf '\\033[1mci.yml\\033[0m:3:5: bad key [syntax-check]\\n' >&2; "
                          "exit 1");
  // The plain attempt's findings are read from standard error after the colour codes are stripped.
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].id, "actionlint-syntax-check");
  // The file is taken as printed, not matched against the workflow path that was passed.
  EXPECT_EQ(out.violations[0].file, "ci.yml");
  EXPECT_EQ(out.violations[0].line, 3u);
  EXPECT_EQ(args(), "-format\n{{json .}}\n.github/workflows/ci.yml\n.github/workflows/ci.yml\n");

  // A first attempt that fails outright falls back too.
  CheckerOutput crashed = run("echo 'panic: template' >&2; exit 3", "exit 0");
  // When the fallback succeeds, the failure of the first attempt is not reported.
  EXPECT_TRUE(crashed.errors.empty());
  EXPECT_TRUE(crashed.violations.empty());
}

TEST_F(ActionlintRun, BothAttemptsFailing) {
  CheckerOutput out = run("echo 'not json'", "echo '  out only  '; exit 2");
  // When both attempts fail, each contributes one error in order: the JSON parse error, then the
  // plain attempt's failure.
  ASSERT_EQ(out.errors.size(), 2u);
  EXPECT_THAT(out.errors[0], StartsWith("actionlint JSON parse error: "));
  // With standard error empty, the trimmed standard output becomes the failure text.
  EXPECT_EQ(out.errors[1], "actionlint failed: out only");
  EXPECT_TRUE(out.violations.empty());

  CheckerOutput crashed = run("echo 'first' >&2; exit 2", "echo 'second' >&2; kill -9 $$");
  // A failing JSON attempt and a plain attempt killed by a signal both report their standard error
  // text.
  EXPECT_THAT(crashed.errors, ElementsAre("actionlint failed: first", "actionlint failed: second"));
}

TEST_F(ActionlintRun, NoWorkflowOrNoProgram) {
  // With only a .bak file left, no workflow file matches, so the program never starts and writes
  // no args file.
  platform::remove_tree(dir_.file(".github/workflows/ci.yml"));
  dir_.write(".github/workflows/ci.yml.bak", "");
  CheckerOutput nothing = run("echo garbage", "echo garbage");
  EXPECT_TRUE(nothing.errors.empty());
  EXPECT_FALSE(platform::exists(dir_.file("tools/actionlint.args")));

  CheckerTable gone(testing::bin_table(dir_.file("tools/nothing")));
  // Detection gives a longer reason than the single error that run_actionlint returns for the same
  // missing binary.
  EXPECT_EQ(detect_actionlint(dir_.config(), gone).reason,
            "no actionlint binary (configured/local/PATH)");
  EXPECT_THAT(run_actionlint(dir_.config(), gone, CheckScope{"full", {}}).errors,
              ElementsAre("no actionlint binary"));
}

TEST_F(ActionlintRun, TimeLimitEndsTheRun) {
  std::string program = testing::stand_in(dir_, "tools/actionlint", "sleep 30\n");
  // The table's one-second timeout ends the thirty-second sleep, and the message names the limit
  // and signal 15 (SIGTERM).
  CheckerOutput out =
      run_actionlint(dir_.config(), CheckerTable(testing::bin_table(program, R"(, "timeout": 1)")),
                     CheckScope{"full", {}});
  EXPECT_THAT(out.errors,
              ElementsAre("actionlint failed: timed out after 1s (killed by signal 15)"));
}

}  // namespace
}  // namespace tarnwick
