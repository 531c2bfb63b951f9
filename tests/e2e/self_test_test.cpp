/*
 * End-to-end tests of --self-test. Each run writes a configuration into a git repository and
 * compares the stderr lines, which begin OK, WARN, SKIP or FAIL, along with the exit status. Lines
 * come in stages: regex rules with their canaries, then the AST checks, then one line per
 * checker-output parser in kParsers order. The helpers split stderr into lines and filter them by
 * prefix so each stage can be compared on its own. Runs with a FAIL line end with status 1, while
 * a run whose only problems are WARN lines ends with 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/platform/files.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

using Lines = std::vector<std::string>;

// The order the self-test reports parsers in; project_fixtures copies the raw fixtures in this
// same order.
const char* const kParsers[] = {"tsc",           "knip",       "jscpd",      "depcruise",
                                "type-coverage", "shellcheck", "actionlint", "typos"};

// Source-tree path of a built-in checker-output fixture, used to seed project fixtures with
// known-good content.
std::string builtin_outputs(std::string_view name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/rules/baseline/fixtures/checker-outputs/" +
         std::string(name);
}

// Newlines are dropped, and a trailing one adds no empty last line, but a blank line between two
// others is kept as "". For "a\nb\n": start 0 yields "a", start 2 yields "b", and start 4 equals
// the size, ending the loop. Empty text gives an empty list.
Lines split_lines(const std::string& text) {
  Lines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The lines that start with one of `prefixes`, in their order.
Lines lines_starting(const Lines& lines, std::initializer_list<std::string_view> prefixes) {
  Lines kept;
  for (const std::string& line : lines) {
    // A line matching several prefixes is still kept once; for example "OK leaky (negative)"
    // matches "OK leaky".
    if (std::ranges::any_of(prefixes, [&](std::string_view p) { return line.starts_with(p); })) {
      kept.push_back(line);
    }
  }
  return kept;
}

// The parser stage expected when every built-in fixture parses to its expected result.
Lines all_parsers_ok() {
  Lines lines;
  for (const char* name : kParsers) lines.push_back(std::string("OK parser ") + name);
  return lines;
}

class SelfTest : public ::testing::Test {
 protected:
  // src exists so a configuration naming it as a root finds it, leaving only the other root
  // reported missing.
  void SetUp() override {
    repo_.init_git();
    repo_.mkdir("src");
  }

  RunResult self_test(std::string_view toml, const std::vector<std::string>& env = {}) {
    repo_.write(".tarnwick/config.toml", toml);
    return run_tarnwick({"--self-test", "--config", ".tarnwick/config.toml"}, repo_.path(), env);
  }

  // A project fixtures directory holding copies of the built-in parser fixtures and a file the
  // AST canary fires on.
  void project_fixtures() {
    // read_file's result is dereferenced directly, so every built-in fixture named here must exist
    // in the source tree.
    for (const char* file :
         {"tsc.txt", "knip.json", "jscpd.json", "depcruise.json", "type-coverage.txt",
          "shellcheck.json", "actionlint.json", "typos.jsonl"}) {
      repo_.write(std::string(".tarnwick/fixtures/checker-outputs/") + file,
                  *platform::read_file(builtin_outputs(file)));
    }
    for (const char* name : kParsers) {
      const std::string expected = std::string(name) + ".expected.json";
      repo_.write(".tarnwick/fixtures/checker-outputs/" + expected,
                  *platform::read_file(builtin_outputs(expected)));
    }
    // Calls the function the AST canary looks for, so the canary has a violation to find in the
    // project fixtures.
    repo_.write(".tarnwick/fixtures/canary.ts",
                "declare function __tarnwickCanary(): void;\n__tarnwickCanary();\n");
  }

  TempDir repo_;
};

TEST_F(SelfTest, BuiltInRulesAndFixturesPrintOnlyOkLines) {
  RunResult r = self_test(
      "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\", \"no-narration-comments\", "
      "\"markers\", \"test-integrity\", \"raw-hex\", \"kv-ban\", \"live-secrets\", \"eval-ban\", "
      "\"pii-logs\", \"weak-hash\", \"env-safety\", \"sql-safety\"]\n"
      "stack = [\"cloudflare\", \"debug\"]\n"
      "[ux]\na11y = true\ncls = true\nfeedback = true\ntaste = true\nadvisory = true\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const Lines lines = split_lines(r.err);
  for (const std::string& line : lines) EXPECT_TRUE(line.starts_with("OK ")) << line;
  // Only a lower bound on the line count, so adding built-in rules does not break the test.
  EXPECT_GT(lines.size(), 40u);
  // Rules first (each rule, then its negative canaries), then the AST checks, then the parsers.
  EXPECT_EQ(lines.front(), "OK no-stubs-placeholder");
  // Equality, not containment: the parser lines must be exactly one OK per parser, in kParsers
  // order.
  EXPECT_EQ(lines_starting(lines, {"OK parser "}), all_parsers_ok());
  const Lines ast = lines_starting(lines, {"OK ast"});
  ASSERT_FALSE(ast.empty());
  EXPECT_TRUE(ast.front().starts_with("OK ast-grep canary (")) << ast.front();
  EXPECT_TRUE(ast.front().ends_with(" fixture violations)")) << ast.front();
  // The UX rule directory is a project rule directory: each of its rules fired on the fixtures.
  EXPECT_NE(std::ranges::find(ast, "OK ast ux-img-no-alt"), ast.end()) << r.err;
}

TEST_F(SelfTest, CanaryFailuresAndRulesWithoutCanary) {
  repo_.write(".tarnwick/team.json", R"({"team": [
    {"id": "no-canary", "severity": "high", "pattern": "TODO", "resolution": "r.",
     "negativeCanary": ["TODO here"]},
    {"id": "deaf", "severity": "high", "pattern": "^FIXME$", "resolution": "r.",
     "canary": "a FIXME later"},
    {"id": "leaky", "severity": "high", "pattern": "hack", "flags": "i", "resolution": "r.",
     "canary": "a HACK", "negativeCanary": ["fine", "hacked", "ok"]}
  ]})");
  RunResult r = self_test("rules = [\"team.json\"]\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const Lines lines = split_lines(r.err);
  // One line is printed per negative canary in order, so leaky's FAIL sits between two OK lines.
  EXPECT_EQ(
      lines_starting(lines,
                     {"OK no-canary", "WARN", "OK deaf", "FAIL deaf", "OK leaky", "FAIL leaky"}),
      (Lines{"WARN no-canary: no canary — cannot prove rule still fires",
             "FAIL deaf: canary not matched: a FIXME later", "OK leaky", "OK leaky (negative)",
             "FAIL leaky: negative canary matched: hacked", "OK leaky (negative)"}));
  // Six rule lines, the one AST canary line and the eight parser lines; any extra stderr line
  // changes the count.
  EXPECT_EQ(lines.size(), 6u + 1u + 8u) << r.err;  // the rules, the AST canary, the parsers

  // A rule without a canary only warns: the run still passes.
  repo_.write(".tarnwick/team.json", R"({"team": [
    {"id": "no-canary", "severity": "high", "pattern": "TODO", "resolution": "r."}]})");
  RunResult warned = self_test("rules = [\"team.json\"]\n");
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_EQ(split_lines(warned.err).front(),
            "WARN no-canary: no canary — cannot prove rule still fires");
}

TEST_F(SelfTest, MissingRootAndFixturesDirectory) {
  // The relative fixtures path resolves under .tarnwick. src exists and gone does not, so only
  // gone is reported.
  RunResult r = self_test("roots = [\"src\", \"gone\"]\nfixtures = \"./no-fixtures\"\n");
  EXPECT_EQ(r.status, 1);
  const std::string fixtures = repo_.file(".tarnwick/no-fixtures");
  Lines expected = {
      "FAIL config: root missing: " + repo_.file("gone"),
      "FAIL config: fixtures dir missing: " + fixtures,
      // No fixture directory is left, so the canary cannot fire; the step's notes come first.
      "FAIL ast: ast-grep: using PATH binary (version not pinned — results may differ from CI)",
      "FAIL ast-grep canary: tarnwick-canary did not fire on fixtures",
  };
  // The parser fixtures are still looked up below the missing directory.
  for (const char* name : kParsers) {
    expected.push_back(std::string("FAIL parser ") + name + ": fixture missing");
  }
  EXPECT_EQ(split_lines(r.err), expected);
}

TEST_F(SelfTest, WithoutAstGrepBothAstChecksWarn) {
  repo_.mkdir(".tarnwick/ast");
  // PATH is narrowed to the system directories so the ast-grep binary is not found, as the
  // expected WARN line shows.
  RunResult r = self_test("astRules = \"ast\"\n", {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  Lines expected = {
      "WARN ast-grep unavailable — bucket-B self-test skipped: ast-grep binary not found (npm i "
      "-g @ast-grep/cli) — bucket-B rules SKIPPED",
      "WARN ast-grep unavailable — project ast rules not verified",
  };
  // No fixtures key is set, so the parsers still check against the built-in fixtures and all pass.
  for (const std::string& line : all_parsers_ok()) expected.push_back(line);
  EXPECT_EQ(split_lines(r.err), expected);
}

TEST_F(SelfTest, ProjectAstRulesByIdAndParserFixtures) {
  project_fixtures();
  // Shared YAML tail, so each rule file differs only in its id and pattern.
  const std::string rule_tail = "language: TypeScript\nseverity: warning\nmessage: m\nrule:\n";
  repo_.write(".tarnwick/ast/fires.yml",
              "id: project-fires\n" + rule_tail + "  pattern: projectMarker()\n");
  // This file starts with a comment line and has extra spaces after id:. Its id is listed in
  // astDisable, so it is reported as SKIP with the id still read.
  repo_.write(".tarnwick/ast/off.yaml",
              "# switched off\nid:   project-off\n" + rule_tail + "  pattern: projectMarker()\n");
  repo_.write(".tarnwick/ast/silent.yml",
              "id: project-silent\n" + rule_tail + "  pattern: neverWritten()\n");
  // A rule ast-grep reads, written in flow style: no line starts with "id:".
  repo_.write(".tarnwick/ast/flow.yml",
              "{id: flow-rule, language: TypeScript, rule: {pattern: projectMarker()}}\n");
  // A .md file is not taken as a rule and prints no line. folder.yml is a directory with a rule
  // extension and fails on read.
  repo_.write(".tarnwick/ast/README.md", "id: not-a-rule\n");
  repo_.mkdir(".tarnwick/ast/folder.yml");
  repo_.write(".tarnwick/fixtures/project.ts",
              "declare function projectMarker(): void;\nprojectMarker();\n");
  // Expected files compare as canonical JSON: key order does not matter, number form does.
  repo_.write(
      ".tarnwick/fixtures/checker-outputs/depcruise.expected.json",
      R"([{"to":"src/db/store.ts","from":"src/ui/view.ts","severity":"error","rule":"no-ui-to-db"},)"
      R"({"to":"src/ui/view.ts","from":"src/orders.ts","severity":"info","rule":"note-orders-to-ui"}])");
  repo_.write(".tarnwick/fixtures/checker-outputs/type-coverage.expected.json",
              R"([{"file":"src/db/store.ts","line":2.0,"name":"raw"},)"
              R"({"file":"src/db/store.ts","line":3,"name":"raw"},)"
              R"({"file":"src/db/store.ts","line":3,"name":"id"}])");
  repo_.write(".tarnwick/fixtures/checker-outputs/jscpd.json", "{\"duplicates\": [\n  {\"a\": }");
  repo_.write(".tarnwick/fixtures/checker-outputs/typos.jsonl",
              "{\"type\":\"typo\",\"path\":\"a.md\",\"line_num\":1,\"typo\":\"teh\"}\n\n"
              "{\"type\":\"typo\", nope}\n");
  // An expected file that is not JSON is reported as an output mismatch, not as a parse error.
  repo_.write(".tarnwick/fixtures/checker-outputs/tsc.expected.json", "not JSON at all");
  // actionlint loses its expected file ("fixture missing"). shellcheck's expected file becomes a
  // directory, which fails on read.
  platform::remove_tree(repo_.file(".tarnwick/fixtures/checker-outputs/actionlint.expected.json"));
  const std::string unreadable = ".tarnwick/fixtures/checker-outputs/shellcheck.expected.json";
  platform::remove_tree(repo_.file(unreadable));
  repo_.mkdir(unreadable);

  RunResult r =
      self_test("fixtures = \"fixtures\"\nastRules = \"ast\"\nastDisable = [\"project-off\"]\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  const Lines lines = split_lines(r.err);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("OK ast-grep canary (")) << r.err;

  // The rule files come in directory-listing order, so they are compared as a set.
  Lines rules = lines_starting(lines, {"OK ast ", "SKIP ast ", "FAIL ast "});
  // Sorted because the rule files come in directory-listing order.
  std::ranges::sort(rules);
  EXPECT_EQ(rules, (Lines{
                       "FAIL ast flow.yml: no \"id:\" line",
                       "FAIL ast folder.yml: read: Is a directory",
                       "FAIL ast project-silent: did not fire on fixtures — add a trigger to "
                       "the project fixtures dir",
                       "OK ast project-fires",
                       "SKIP ast project-off (astDisable)",
                   }));
  EXPECT_EQ(lines_starting(lines, {"OK parser", "FAIL parser"}),
            (Lines{
                "FAIL parser tsc: parsed output != expected",
                "OK parser knip",
                "FAIL parser jscpd: expected value at line 2 column 9",
                "OK parser depcruise",
                "FAIL parser type-coverage: parsed output != expected",
                "FAIL parser shellcheck: read " + repo_.file(unreadable) + ": Is a directory",
                "FAIL parser actionlint: fixture missing",
                "FAIL parser typos: key must be a string at line 3 column 17",
            }));
  // One canary line, five rule-file lines and eight parser lines; README.md adds nothing.
  EXPECT_EQ(lines.size(), 1u + 5u + 8u) << r.err;
}

}  // namespace
}  // namespace tarnwick::e2e
