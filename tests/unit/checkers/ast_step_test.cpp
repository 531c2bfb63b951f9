#include "core/checkers/ast_step.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/stat.h>

#include <set>
#include <tuple>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "tests/support/tools.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::EnvGuard;
using testing::TempProject;

// The repository root is fixed at build time, so the built-in rules and fixtures are read from the
// source tree.
const std::string kSource = TARNWICK_SOURCE_DIR;
const std::string kNotFound =
    "ast-grep binary not found (npm i -g @ast-grep/cli) — bucket-B rules SKIPPED";
// The tests expect this notice whenever the binary comes from PATH rather than from the project.
const std::string kPathNotice =
    "ast-grep: using PATH binary (version not pinned — results may differ from CI)";

// The search path with the pinned ast-grep first.
std::string tools_path() { return testing::test_tools_bin() + ":/usr/bin:/bin"; }

TEST(AstReport, MatchesBecomeFindings) {
  // The note field is itself JSON and supplies severity, category and resolution. Without it,
  // "error" becomes high, other or missing severities become medium, the category is "convention",
  // and the resolution falls back to a string message. Input lines are 0-based and become 1-based,
  // and a missing or negative line becomes 1. The text is the first line trimmed, a missing rule
  // id becomes "unknown", and a missing file or non-string lines give empty strings.
  AstReport report = read_ast_report(R"([
    {"ruleId": "noted", "severity": "warning", "message": "m",
     "note": "{\"severity\":\"critical\",\"category\":\"types\",\"resolution\":\"Fix it.\"}",
     "lines": "  const a = b as unknown as C;  \nsecond\nthird", "file": "src/a.ts",
     "range": {"start": {"line": 4, "column": 2}}},
    {"ruleId": "plain", "severity": "error", "message": "Say why.", "lines": "x",
     "file": "src/b.ts", "range": {"start": {"line": 0}}},
    {"ruleId": "hinted", "severity": "hint", "note": null, "lines": 7, "range": {"start": {}}},
    {"severity": "warning", "note": "[1]", "message": 3, "range": {"start": {"line": -2}}},
    "not an object",
    {"ruleId": "bad-note", "note": "{oops", "lines": "y", "file": "c.ts"}
  ])");
  // Only the note that fails to parse is reported; "[1]" parses but is not an object and is
  // ignored silently.
  EXPECT_THAT(report.notes, ElementsAre("rule bad-note: note is not valid JSON"));
  // Five of the six entries survive: only the bare string is dropped, and the finding with a
  // broken note is kept.
  ASSERT_EQ(report.violations.size(), 5u);
  EXPECT_EQ(report.violations[0], (Violation{"noted", "critical", "types", "src/a.ts", 5,
                                             "  const a = b as unknown as C;  ",
                                             "const a = b as unknown as C;", "Fix it.", "ast"}));
  EXPECT_EQ(report.violations[1],
            (Violation{"plain", "high", "convention", "src/b.ts", 1, "x", "x", "Say why.", "ast"}));
  EXPECT_EQ(report.violations[2],
            (Violation{"hinted", "medium", "convention", "", 1, "", "", "", "ast"}));
  EXPECT_EQ(report.violations[3],
            (Violation{"unknown", "medium", "convention", "", 1, "", "", "", "ast"}));
  EXPECT_EQ(report.violations[4].id, "bad-note");
  EXPECT_EQ(report.violations[4].severity, "medium");
}

TEST(AstReport, TextIsCutToNinetyCharacters) {
  std::string line(100, 'x');
  line.replace(80, 3, "é");  // a two-byte character is one character
  AstReport report = read_ast_report(R"([{"ruleId": "r", "lines": ")" + line + R"("}])");
  ASSERT_EQ(report.violations.size(), 1u);
  // The cut counts characters, not bytes. The two-byte character sits inside the first 90
  // characters, so they span 91 bytes, while full_line keeps the whole 99-byte line.
  EXPECT_EQ(report.violations[0].text, line.substr(0, 91));
  EXPECT_EQ(report.violations[0].full_line, line);
}

TEST(AstReport, WhatIsNotAReport) {
  // A JSON value that is not an array, and text that is not JSON, each give one note and no
  // findings instead of an error.
  AstReport object = read_ast_report("{}");
  EXPECT_TRUE(object.violations.empty());
  EXPECT_THAT(object.notes, ElementsAre("ast-grep output was not an array"));
  AstReport empty = read_ast_report("");
  EXPECT_TRUE(empty.violations.empty());
  ASSERT_EQ(empty.notes.size(), 1u);
  EXPECT_TRUE(empty.notes[0].starts_with("ast-grep JSON parse error: ")) << empty.notes[0];
}

TEST(AstStep, ConfigurationFileQuotesEachDirectory) {
  // Each directory becomes a double-quoted YAML scalar with quotes and newlines escaped, so
  // colons, brackets and leading dashes inside a path cannot change the document's structure.
  EXPECT_EQ(sgconfig_text({"/e/rules/baseline/ast", "/p/a \"b\": [c]\n- d"}),
            "ruleDirs:\n  - \"/e/rules/baseline/ast\"\n  - \"/p/a \\\"b\\\": [c]\\n- d\"\n");
}

// Every built-in and UX rule fires exactly on the fixture lines marked "expect: <id>", and the
// fixtures of correct code fire nothing.
TEST(AstStep, BuiltInRulesFireExactlyOnTheirFixtureMarkers) {
  // The pinned ast-grep comes first on PATH, so the step uses it and reports the PATH notice
  // checked below.
  EnvGuard path("PATH", tools_path().c_str());
  LoadedConfig config;
  config.project_root = kSource;
  config.ast_rule_dirs = {kSource + "/rules/baseline/ast", kSource + "/rules/ux/ast"};
  AstStepOptions all;
  all.all_files = true;
  AstStepResult result =
      run_ast_step(config, std::vector<std::string>{"rules/baseline/fixtures"}, all);
  ASSERT_TRUE(result.ok) << ::testing::PrintToString(result.notes);
  EXPECT_THAT(result.notes, ElementsAre(kPathNotice));

  using Hit = std::tuple<std::string, uint32_t, std::string>;
  // Expected hits come from the fixtures: each line containing "expect: <id>" contributes its
  // file, its 1-based line number and the rule id.
  std::set<Hit> expected;
  auto entries = platform::list_dir(kSource + "/rules/baseline/fixtures");
  ASSERT_TRUE(entries);
  std::set<std::string> rule_ids_fixtured;
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind != platform::FileKind::regular) continue;
    std::string rel = "rules/baseline/fixtures/" + entry.name;
    std::string text = platform::read_file(kSource + "/" + rel).value_or("");
    // line starts at 0 and is incremented once per row, including a last row with no trailing
    // newline.
    uint32_t line = 0;
    for (size_t start = 0; start < text.size(); ++line) {
      size_t end = text.find('\n', start);
      std::string_view row = std::string_view(text).substr(start, end - start);
      std::string id;
      if (RE2::PartialMatch(row, R"(expect: ([a-z0-9-]+))", &id)) {
        expected.insert({rel, line + 1, id});
        rule_ids_fixtured.insert(id);
      }
      // When no newline remains, start jumps to the end so the loop stops after the final row.
      start = end == std::string::npos ? text.size() : end + 1;
    }
  }
  std::set<Hit> found;
  for (const Violation& v : result.violations) {
    found.insert({v.file, v.line, v.id});
    EXPECT_EQ(v.engine, "ast");
    EXPECT_THAT(v.severity, ::testing::AnyOf("critical", "high", "medium", "low")) << v.id;
    EXPECT_NE(v.category, "convention") << v.id << ": the rule's note names its category";
    EXPECT_FALSE(v.resolution.empty()) << v.id;
  }
  // Comparing sets checks that every marker fires and that nothing fires elsewhere, including in
  // the fixtures of correct code.
  EXPECT_EQ(found, expected);
  EXPECT_EQ(found.size(), result.violations.size());  // one finding per marked line

  // Every rule file has fixtures that prove it.
  for (const char* dir : {"/rules/baseline/ast", "/rules/ux/ast"}) {
    auto rules = platform::list_dir(kSource + dir);
    ASSERT_TRUE(rules);
    for (const platform::DirEntry& rule : *rules) {
      // A rule's id is its file name up to the first dot, so each rule file has to be named after
      // an id that some fixture marks.
      std::string id = rule.name.substr(0, rule.name.find('.'));
      EXPECT_TRUE(rule_ids_fixtured.contains(id)) << id << " has no firing fixture";
    }
  }
}

class AstStepProject : public ::testing::Test {
 protected:
  void SetUp() override {
    project_.write("rules/ast/r.yml", "id: r\n");
    project_.write("src/a.ts", "x\n");
    config_ = project_.config();
    // One configured rule directory exists and the other does not, so the tests can see missing
    // directories dropped.
    config_.ast_rule_dirs = {project_.file("rules/ast"), project_.file("rules/missing")};
  }

  // A stand-in ast-grep in the project's node_modules/.bin that runs `script`.
  void stand_in(const std::string& script) const {
    // The project's own node_modules/.bin copy is found before PATH and needs no notice.
    project_.write("node_modules/.bin/ast-grep", "#!/bin/sh\n" + script);
    ::chmod(project_.file("node_modules/.bin/ast-grep").c_str(), 0755);
  }

  TempProject project_;
  LoadedConfig config_;
};

TEST_F(AstStepProject, WithoutRuleDirectoriesNothingIsLookedUp) {
  EnvGuard path("PATH", "/nonexistent");
  // With only a missing rule directory there are no rules, so the step succeeds without looking
  // for a program, even though PATH leads nowhere.
  config_.ast_rule_dirs = {project_.file("rules/missing")};
  AstStepResult result = run_ast_step(config_, std::vector<std::string>{"src/a.ts"});
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.notes.empty());
}

TEST_F(AstStepProject, MissingProgramSkipsTheRulesWithOneMessage) {
  EnvGuard path("PATH", "/nonexistent");
  // nullopt is the whole-repository scope. With rules present but no program anywhere, the step is
  // not ok and gives a single message.
  AstStepResult result = run_ast_step(config_, std::nullopt);
  EXPECT_FALSE(result.ok);
  EXPECT_THAT(ast_messages(result), ElementsAre(kNotFound));
}

TEST_F(AstStepProject, OnlyTypeScriptFilesAreExamined) {
  EnvGuard path("PATH", tools_path().c_str());
  stand_in("echo started >> started.txt; echo '[]'\n");
  AstStepResult local =
      run_ast_step(config_, std::vector<std::string>{"a.js", "README.md", "ts", "a.mts"});
  EXPECT_TRUE(local.ok);
  EXPECT_TRUE(local.notes.empty());  // the project's own copy needs no notice
  EXPECT_FALSE(platform::exists(project_.file("started.txt")));

  platform::remove_tree(project_.file("node_modules"));
  AstStepResult on_path = run_ast_step(config_, std::vector<std::string>{"a.js", "README.md"});
  // With the local copy removed, the pinned binary on PATH is found and its notice is reported,
  // even though no file is examined.
  EXPECT_THAT(ast_messages(on_path), ElementsAre("ast-grep: " + kPathNotice));
}

TEST_F(AstStepProject, StandInOutputsBecomeNotes) {
  struct Case {
    std::string script;
    std::vector<std::string> messages;
  };
  // An "Error:" line on standard error becomes a note. The summary line counting errors found in
  // code and a "warning:" line do not. In every case the step stays ok.
  for (const Case& c : {
           Case{"echo '{}'\n", {"ast-grep: ast-grep output was not an array"}},
           Case{"echo '[]'; echo 'Error: rule r is broken' >&2\n",
                {"ast-grep: ast-grep stderr: Error: rule r is broken"}},
           Case{"echo '[]'; echo 'Error: 2 error(s) found in code.' >&2\n", {}},
           Case{"echo '[]'; echo 'warning: slow' >&2\n", {}},
       }) {
    stand_in(c.script);
    AstStepResult result = run_ast_step(config_, std::vector<std::string>{"src/a.ts"});
    EXPECT_TRUE(result.ok) << c.script;
    EXPECT_EQ(ast_messages(result), c.messages) << c.script;
  }
}

// The program gets the configuration file naming the existing rule directories, then the files;
// the temporary directory is gone afterwards.
TEST_F(AstStepProject, CommandLineAndTemporaryConfiguration) {
  stand_in("printf '%s\\n' \"$@\" > args.txt; cp \"$3\" sgconfig.txt; echo '[]'\n");
  run_ast_step(config_, std::vector<std::string>{"src/a.ts", "src/b.tsx"});
  std::string args = project_.read("args.txt");
  // The temporary configuration path is not known in advance, so it is cut from the recorded
  // arguments after "--config" and its newline, nine characters in all.
  std::string sgconfig_path = args.substr(args.find("--config\n") + 9);
  sgconfig_path = sgconfig_path.substr(0, sgconfig_path.find('\n'));
  // The arguments are scan, the config pair, --json, then the files as given; src/b.tsx does not
  // exist but is still passed.
  EXPECT_EQ(args, "scan\n--config\n" + sgconfig_path + "\n--json\nsrc/a.ts\nsrc/b.tsx\n");
  EXPECT_TRUE(
      platform::file_name(*platform::parent_path(sgconfig_path)).starts_with("tarnwick-sg-"));
  // The configuration lives in a directory prefixed tarnwick-sg-, which is removed after the run.
  EXPECT_FALSE(platform::exists(sgconfig_path));
  // Only the existing rule directory is written into the configuration.
  EXPECT_EQ(project_.read("sgconfig.txt"),
            "ruleDirs:\n  - \"" + project_.file("rules/ast") + "\"\n");

  // The repository scope examines the configured roots.
  run_ast_step(config_, std::nullopt);
  args = project_.read("args.txt");
  // In the repository scope the file list is replaced by the root src.
  EXPECT_TRUE(args.ends_with("--json\nsrc\n")) << args;
}

}  // namespace
}  // namespace tarnwick
