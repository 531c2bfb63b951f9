/*
 * Tests resolve_packs, which turns a PackSelection into one ResolvedPacks. The selection holds
 * baseline, stack and UX module names plus project rule files. The result holds an ordered,
 * deduplicated rule list, AST rule directories, UX AST severities and disabled AST ids. The
 * fixture gives each test a fresh temporary config directory, against which project paths resolve,
 * and a fixed engine root so directory results compare as text. Failures come back as a single
 * message naming the bad rule and its source. dedupe_rules is also tested on its own.
 */
#include "core/rules/resolve_packs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/files.h"
#include "core/platform/paths.h"

namespace tarnwick {
namespace {

class ResolvePacks : public ::testing::Test {
 protected:
  // The temporary directory is made per test and removed in TearDown. An ASSERT here stops the
  // test if it cannot be created.
  void SetUp() override {
    auto dir = platform::make_temp_dir("rules-test");
    ASSERT_TRUE(dir) << dir.error();
    dir_ = *dir;
    selection_.config_dir = dir_;
    // Only paths built from this root are compared, for example /engine/rules/baseline/ast.
    selection_.engine_root = "/engine";
  }
  void TearDown() override { platform::remove_tree(dir_); }

  // Writes a file relative to the config directory and fails the test if the atomic write fails.
  void write(const std::string& rel, std::string_view content) {
    ASSERT_TRUE(platform::write_file_atomic(platform::join_path(dir_, rel), content));
  }

  // Lists rule ids in resolved order, the form most assertions compare.
  static std::vector<std::string> ids(const ResolvedPacks& r) {
    std::vector<std::string> out;
    for (const Pattern& p : r.rules) out.push_back(p.id);
    return out;
  }

  // flag sets only the boolean and text sets only the string; the unused member keeps its default.
  static UxChoice flag(bool on) { return {UxChoice::Kind::flag, on, {}}; }
  static UxChoice text(std::string t) { return {UxChoice::Kind::text, false, std::move(t)}; }

  std::string dir_;
  PackSelection selection_;
};

TEST_F(ResolvePacks, CombinesBaselineThenStackAndDropsRepeats) {
  // no-stubs is listed twice and the repeat adds nothing. Baseline rules come before stack rules.
  selection_.baseline = {"no-stubs", "ts-suppress", "no-stubs"};
  selection_.stack = {"debug"};
  auto r = resolve_packs(selection_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"no-stubs-placeholder", "ts-suppress-added",
                                               "console-log-debug"}));
  // Only the baseline AST directory appears when no UX module is enabled and no project AST
  // directory is set.
  EXPECT_EQ(r->ast_rule_dirs, (std::vector<std::string>{"/engine/rules/baseline/ast"}));
  EXPECT_TRUE(r->ux_ast_severities.empty());
  // Every UX AST id is known, enabled or not.
  EXPECT_EQ(r->ux_ast_ids.size(), 8u);
  EXPECT_TRUE(r->ux_ast_ids.contains("ux-modal-no-close"));
}

TEST_F(ResolvePacks, UnknownNamesListTheKnownOnesSorted) {
  selection_.baseline = {"as-any", "nope"};
  // The known names are listed sorted, and the first unknown name stops resolution. Stack and UX
  // names are checked the same way against their own lists.
  EXPECT_EQ(
      resolve_packs(selection_).error(),
      "tarnwick: unknown baseline pack \"nope\" (known: as-any, env-safety, eval-ban, kv-ban, "
      "live-secrets, markers, no-narration-comments, no-stubs, pii-logs, raw-hex, sql-safety, "
      "test-integrity, ts-suppress, weak-hash)");
  selection_.baseline = {};
  selection_.stack = {"cloudflare", "aws"};
  EXPECT_EQ(resolve_packs(selection_).error(),
            "tarnwick: unknown stack pack \"aws\" (known: cloudflare, debug)");
  selection_.stack = {};
  selection_.ux = {{"taste", flag(true)}, {"motion", flag(false)}};
  EXPECT_EQ(resolve_packs(selection_).error(),
            "tarnwick: unknown ux sub-module \"motion\" (known: a11y, advisory, cls, feedback, "
            "taste)");
}

TEST_F(ResolvePacks, ProjectRuleReplacesABuiltInOneInPlace) {
  // The project pack redefines as-any-cast, so the project version takes the built-in rule's first
  // position. Its new rule local-only is appended after the built-in rules.
  write("mine.json", R"({"team": [
      {"id": "local-only", "severity": "high", "pattern": "foo", "resolution": "r"},
      {"id": "as-any-cast", "severity": "critical", "pattern": "as\\s+any", "resolution": "no"}]})");
  selection_.baseline = {"as-any"};
  selection_.rules = {"./mine.json"};
  auto r = resolve_packs(selection_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"as-any-cast", "explicit-any-annotation",
                                               "array-any-generic", "promise-any-generic",
                                               "record-string-any-generic", "local-only"}));
  // The replaced rule carries the project's severity and pattern, not the built-in ones.
  EXPECT_EQ(r->rules[0].severity, "critical");
  EXPECT_EQ(r->rules[0].pattern, "as\\s+any");
}

TEST_F(ResolvePacks, ProjectPackFailuresNameThePath) {
  // The selection writes the file as packs/.//p.json, but every message shows the normalised path
  // joined to the config directory.
  const std::string path = dir_ + "/packs/p.json";
  struct Case {
    const char* content;  // nullptr: no file
    std::string message;
  };
  // Read failures (no file, invalid UTF-8) say "cannot read", and parse failures say "invalid"
  // with the reader's message. Validation failures append "(from project:NAME in PATH)". In the
  // two-pack case only pack a is invalid, and the error names it.
  const Case cases[] = {
      {nullptr,
       "tarnwick: cannot read project rule pack \"" + path + "\": No such file or directory"},
      {"\xff{}", "tarnwick: cannot read project rule pack \"" + path +
                     "\": stream did not contain valid UTF-8"},
      {"rules:",
       "tarnwick: invalid project rule pack \"" + path + "\": expected value at line 1 column 1"},
      {R"({"p": [{"id": "x", "severity": "high", "pattern": "a"}]})",
       "tarnwick: invalid project rule pack \"" + path +
           "\": missing field `resolution` at line 1 column 54"},
      {R"({"p": [{"id": "x", "id": "y"}]})", "tarnwick: invalid project rule pack \"" + path +
                                                 "\": duplicate field `id` at line 1 column 23"},
      {R"({"p": [{"id": "x", "severity": 1}]})",
       "tarnwick: invalid project rule pack \"" + path +
           "\": invalid type: integer `1`, expected a string at line 1 column 32"},
      {R"({"b": [{"id": "ok", "severity": "high", "pattern": "a", "resolution": "r"}],
           "a": [{"id": "x", "severity": "high", "pattern": "a", "resolution": ""}]})",
       "tarnwick: rule missing \"resolution\" (id=x) (from project:a in " + path + ")"},
      {R"({"p": [{"id": "", "severity": "high", "pattern": "a", "resolution": "r"}]})",
       "tarnwick: rule missing \"id\" (id=?) (from project:p in " + path + ")"},
  };
  selection_.rules = {"packs/.//p.json"};
  ASSERT_TRUE(platform::make_dirs(dir_ + "/packs"));
  for (const Case& c : cases) {
    // Clearing the previous case's file lets the nullptr case see no file at all.
    platform::remove_tree(path);
    if (c.content) write("packs/p.json", c.content);
    auto r = resolve_packs(selection_);
    ASSERT_FALSE(r) << (c.content ? c.content : "(none)");
    EXPECT_EQ(r.error(), c.message);
  }
  // A pattern that fails to compile reports the regex library's text, so only the start and the
  // source suffix are compared.
  write("packs/p.json",
        R"({"p": [{"id": "x", "severity": "high", "pattern": "(", "resolution": "r"}]})");
  auto r = resolve_packs(selection_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("tarnwick: bad regex: Parsing error at position "));
  EXPECT_TRUE(r.error().ends_with(" (from project:p in " + path + ")")) << r.error();
}

// For the taste module, advisory, report and a true flag all enable it at medium, while critical
// passes through as given. A false flag and a default-constructed UxChoice both leave its rules
// out.
TEST_F(ResolvePacks, UxSettingsChooseTheModuleSeverity) {
  struct Case {
    UxChoice choice;
    size_t rules;
    std::string severity;
  };
  const Case cases[] = {
      {text("advisory"), 7, "medium"},
      {text("report"), 7, "medium"},
      {text("critical"), 7, "critical"},
      {flag(true), 7, "medium"},
      {flag(false), 0, ""},
      {UxChoice{}, 0, ""},
  };
  for (const Case& c : cases) {
    selection_.ux = {{"taste", c.choice}};
    auto r = resolve_packs(selection_);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->rules.size(), c.rules);
    for (const Pattern& p : r->rules) EXPECT_EQ(p.severity, c.severity) << p.id;
    // taste has no AST ids, so it never adds the UX AST directory.
    EXPECT_EQ(r->ast_rule_dirs.size(), 1u);
  }
}

TEST_F(ResolvePacks, EnabledA11yBringsItsAstIdsAndDirectory) {
  // a11y is on, cls is off, and taste has an empty severity text.
  selection_.ux = {{"a11y", flag(true)}, {"cls", flag(false)}, {"taste", text("")}};
  auto r = resolve_packs(selection_);
  // An empty severity text makes the module's rules invalid.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tarnwick: rule missing \"severity\" (id=ux-emoji-in-ui) (from ux:taste)");

  // Without taste, a11y adds one regex rule and four AST ids, all at high, and brings in the UX
  // AST directory.
  selection_.ux.erase("taste");
  r = resolve_packs(selection_);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ids(*r), (std::vector<std::string>{"ux-positive-tabindex"}));
  EXPECT_EQ(r->rules[0].severity, "high");
  EXPECT_EQ(r->ux_ast_severities, (std::map<std::string, std::string>{{"ux-anchor-no-href", "high"},
                                                                      {"ux-button-no-type", "high"},
                                                                      {"ux-div-onclick", "high"},
                                                                      {"ux-img-no-alt", "high"}}));
  EXPECT_EQ(r->ast_rule_dirs,
            (std::vector<std::string>{"/engine/rules/baseline/ast", "/engine/rules/ux/ast"}));
}

TEST_F(ResolvePacks, ProjectAstDirectoryOnlyWhenItIsADirectory) {
  // ast_rules is kept only when it names an existing directory. A regular file or a missing path
  // is dropped without an error.
  ASSERT_TRUE(platform::make_dirs(dir_ + "/ast"));
  write("file.yml", "x");
  // Duplicates in ast_disable collapse into a set.
  selection_.ast_disable = {"b", "a", "b"};
  const std::pair<std::string, bool> cases[] = {
      {"./ast/", true}, {"file.yml", false}, {"missing", false}};
  for (const auto& [written, kept] : cases) {
    selection_.ast_rules = written;
    // feedback is enabled so the UX AST directory appears. The project directory sits between the
    // baseline and UX directories.
    selection_.ux = {{"feedback", text("high")}};
    auto r = resolve_packs(selection_);
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> dirs = {"/engine/rules/baseline/ast"};
    if (kept) dirs.push_back(dir_ + "/ast");
    dirs.push_back("/engine/rules/ux/ast");
    EXPECT_EQ(r->ast_rule_dirs, dirs) << written;
    EXPECT_EQ(r->disabled_ast_ids, (std::set<std::string>{"a", "b"}));
  }
}

// Builds a valid rule by default. Passing an empty id or a bad pattern makes a rule that fails
// validation.
Pattern rule(std::string id, std::string pattern = "a") {
  Pattern p;
  p.id = std::move(id);
  p.severity = "high";
  p.pattern = std::move(pattern);
  p.resolution = "r";
  return p;
}

TEST_F(ResolvePacks, BuiltInFailuresCarryTheirProvenance) {
  BuiltinPacks builtin;
  // b2's "(" cannot compile, so resolving base fails with the suffix "(from baseline:base)".
  builtin.baseline["base"] = {rule("b1"), rule("b2", "(")};
  // This rule has neither id nor pattern; the missing id is reported first.
  builtin.stack["st"] = {rule("", "")};
  builtin.ux["m"] = UxPack{"low", {"shared"}, {rule("u1")}};
  // m and n both list "shared". n's rule "[" fails only once n is enabled, and the message then
  // names ux:n.
  builtin.ux["n"] = UxPack{"high", {"shared"}, {rule("u2", "[")}};

  selection_.baseline = {"base"};
  auto r = resolve_packs(selection_, builtin);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("tarnwick: bad regex: ")) << r.error();
  EXPECT_TRUE(r.error().ends_with(" (from baseline:base)")) << r.error();

  selection_.baseline = {};
  selection_.stack = {"st"};
  EXPECT_EQ(resolve_packs(selection_, builtin).error(),
            "tarnwick: rule missing \"id\" (id=?) (from stack:st)");

  selection_.stack = {};
  selection_.ux = {{"m", flag(true)}, {"n", flag(true)}};
  EXPECT_TRUE(resolve_packs(selection_, builtin).error().ends_with(" (from ux:n)"));

  // A later module that lists the same AST id decides its severity.
  builtin.ux["n"].regex = {};
  // With n's rule removed, both modules resolve, and m's low severity gives way to n's high.
  r = resolve_packs(selection_, builtin);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ux_ast_severities.at("shared"), "high");
}

TEST(DedupeRules, LastDefinitionWinsAtTheFirstPosition) {
  // There are three copies of a: the output keeps a at index 0, its first position, with pattern 3
  // from its last copy. b and c follow in first-seen order.
  std::vector<Pattern> in = {rule("a", "1"), rule("b"), rule("a", "2"), rule("c"), rule("a", "3")};
  auto out = dedupe_rules(in);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].id, "a");
  EXPECT_EQ(out[0].pattern, "3");
  EXPECT_EQ(out[1].id, "b");
  EXPECT_EQ(out[2].id, "c");
}

}  // namespace
}  // namespace tarnwick
