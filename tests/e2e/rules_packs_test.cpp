/*
 * End-to-end tests of resolving rule packs named in .tarnwick/config.toml. Each test writes a
 * configuration into a fresh git repository and runs tarnwick on it. A failed resolution ends with
 * status 2, empty stdout and exactly one stderr line. The tests cover the built-in baseline, stack
 * and ux packs, and project JSON packs with their parse and validation errors. They also check
 * where a project rule that reuses a built-in id lands in rule order, and how a project rule's
 * matchIn limits it to code or to comments.
 */
#include <gtest/gtest.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// Configurations that switch rule packs on and off, run through a gate command that loads them.
class RulePacks : public ::testing::Test {
 protected:
  void SetUp() override { repo_.init_git(); }

  // Each call overwrites the previous configuration, so the loops below reuse one repository.
  RunResult gate(std::string_view toml) {
    repo_.write(".tarnwick/config.toml", toml);
    return run_tarnwick({"--staged", "--config", ".tarnwick/config.toml"}, repo_.path());
  }

  // The run got past loading: no usage status and no configuration message.
  void expect_loaded(const RunResult& r, std::string_view toml) {
    // Status 2 and the three substrings all come from the resolution errors listed in
    // ResolutionFailuresEndTheRunWithStatusTwo, so their absence is taken to mean the
    // configuration loaded.
    EXPECT_NE(r.status, 2) << toml << r.err;
    EXPECT_EQ(r.err.find("pack"), std::string::npos) << toml << r.err;
    EXPECT_EQ(r.err.find("rule missing"), std::string::npos) << toml << r.err;
    EXPECT_EQ(r.err.find("ux sub-module"), std::string::npos) << toml << r.err;
  }

  // Pack paths in messages are absolute and resolved against the .tarnwick directory holding the
  // configuration; "./p.json" resolves to the same path as "p.json".
  std::string pack_path(std::string_view rel) const {
    return repo_.file(".tarnwick/" + std::string(rel));
  }

  TempDir repo_;
};

TEST_F(RulePacks, KnownPacksAndModulesLoad) {
  repo_.write(".tarnwick/team.json",
              R"({"team": [{"id": "as-any-cast", "severity": "critical", "pattern": "as any",
                            "resolution": "Type it."}]})");
  // Each configuration tries a different accepted form: a repeated baseline entry, and a project
  // pack that redefines as-any-cast next to the built-in pack. It also tries ux keys given
  // booleans, strings and a number, and an astRules directory that does not exist together with a
  // disabled id.
  for (const char* toml : {
           "baseline = [\"no-stubs\", \"no-stubs\", \"as-any\"]\nstack = [\"cloudflare\", "
           "\"debug\"]\n",
           "baseline = [\"as-any\"]\nrules = [\"team.json\"]\n",
           "[ux]\na11y = true\ncls = false\ntaste = \"advisory\"\nfeedback = 3\nadvisory = "
           "\"critical\"\n",
           "astRules = \"missing-dir\"\nastDisable = [\"ux-img-no-alt\"]\n",
       }) {
    expect_loaded(gate(toml), toml);
  }
}

TEST_F(RulePacks, SwitchingABrokenProjectPackOffLetsTheConfigurationLoad) {
  // The only rule lacks severity, so loading fails. Emptying the rules list must then load even
  // though the broken file is still on disk.
  repo_.write(".tarnwick/broken.json", R"({"p": [{"id": "x"}]})");
  RunResult on = gate("rules = [\"broken.json\"]\n");
  EXPECT_EQ(on.status, 2);
  EXPECT_EQ(on.err, "tarnwick: invalid project rule pack \"" + pack_path("broken.json") +
                        "\": missing field `severity` at line 1 column 18\n");
  expect_loaded(gate("rules = []\n"), "rules = []");
}

TEST_F(RulePacks, ResolutionFailuresEndTheRunWithStatusTwo) {
  struct Case {
    const char* toml;
    const char* pack;  // content of .tarnwick/p.json, or nullptr for none
    std::string err;
  };
  // Every case shares this one path. A case with a null pack deletes the file so content left by
  // an earlier case cannot carry over.
  const std::string p = pack_path("p.json");
  // The cases walk the stages of resolution. First come unknown built-in names, whose messages
  // list the known ones, and an empty ux taste severity. Then come an unreadable pack, bad JSON, a
  // duplicate field, an out-of-range integer, a wrong field type, an empty resolution, a bad regex
  // and a bad matchIn value. From the empty resolution on, messages also name the pack section and
  // file.
  const Case cases[] = {
      {"baseline = [\"as-any\", \"no-todo\"]\n", nullptr,
       "tarnwick: unknown baseline pack \"no-todo\" (known: as-any, env-safety, eval-ban, kv-ban, "
       "live-secrets, markers, no-narration-comments, no-stubs, pii-logs, raw-hex, sql-safety, "
       "test-integrity, ts-suppress, weak-hash)"},
      {"stack = [\"vercel\"]\n", nullptr,
       "tarnwick: unknown stack pack \"vercel\" (known: cloudflare, debug)"},
      {"[ux]\nmotion = true\n", nullptr,
       "tarnwick: unknown ux sub-module \"motion\" (known: a11y, advisory, cls, feedback, taste)"},
      {"[ux]\ntaste = \"\"\n", nullptr,
       "tarnwick: rule missing \"severity\" (id=ux-emoji-in-ui) (from ux:taste)"},
      {"rules = [\"p.json\"]\n", nullptr,
       "tarnwick: cannot read project rule pack \"" + p + "\": No such file or directory"},
      {"rules = [\"p.json\"]\n", "id: x\n",
       "tarnwick: invalid project rule pack \"" + p + "\": expected value at line 1 column 1"},
      {"rules = [\"./p.json\"]\n",
       R"({"p": [{"id": "x", "severity": "high", "pattern": "a", "resolution": "r", "id": "y"}]})",
       "tarnwick: invalid project rule pack \"" + p +
           "\": duplicate field `id` at line 1 column 78"},
      {"rules = [\"p.json\"]\n",
       "{\"p\": [\n  {\"id\": \"x\", \"severity\": \"high\", \"pattern\": \"a\", \"resolution\": "
       "\"r\",\n"
       "   \"minFiles\": -2}\n]}\n",
       "tarnwick: invalid project rule pack \"" + p +
           "\": invalid value: integer `-2`, expected u32 at line 3 column 17"},
      {"rules = [\"p.json\"]\n",
       R"({"p": [{"id": "x", "severity": "high", "pattern": "a", "resolution": ["r"]}]})",
       "tarnwick: invalid project rule pack \"" + p +
           "\": invalid type: sequence, expected a string at line 1 column 69"},
      {"baseline = [\"as-any\"]\nrules = [\"p.json\"]\n",
       R"({"mine": [{"id": "x", "severity": "high", "pattern": "a", "resolution": ""}]})",
       "tarnwick: rule missing \"resolution\" (id=x) (from project:mine in " + p + ")"},
      {"rules = [\"p.json\"]\n",
       R"({"mine": [{"id": "x", "severity": "high", "pattern": "(", "resolution": "r"}]})",
       "tarnwick: bad regex: Parsing error at position 1: missing closing parenthesis (from "
       "project:mine in " +
           p + ")"},
      {"rules = [\"p.json\"]\n",
       R"({"mine": [{"id": "x", "severity": "high", "pattern": "a", "resolution": "r",
                     "matchIn": "comment"}]})",
       "tarnwick: rule has bad \"matchIn\" value \"comment\" (id=x): use \"code\", \"comments\" "
       "or \"anywhere\" (from project:mine in " +
           p + ")"},
  };
  for (const Case& c : cases) {
    if (c.pack) {
      repo_.write(".tarnwick/p.json", c.pack);
    } else {
      platform::remove_tree(p);
    }
    RunResult r = gate(c.toml);
    EXPECT_EQ(r.status, 2) << c.toml;
    EXPECT_EQ(r.out, "") << c.toml;
    // Stderr must be exactly the one message plus a newline, so a second error or partial output
    // would fail the case.
    EXPECT_EQ(r.err, c.err + "\n") << c.toml;
  }
}

}  // namespace
}  // namespace tarnwick::e2e

namespace tarnwick::e2e {
namespace {

// The JSON report lists regex findings in active-rule order, so it shows where a project rule
// that redefines a built-in id ended up, and that it is the project's definition that ran.
TEST_F(RulePacks, ProjectRuleReplacesTheBuiltInOneInPlace) {
  // team-first is a new id; as-any-cast reuses the id of the as-any pack's first rule with a
  // different resolution.
  repo_.write(".tarnwick/team.json",
              R"({"team": [{"id": "team-first", "severity": "high", "pattern": "TEAM",
                            "resolution": "Team rule."},
                           {"id": "as-any-cast", "severity": "critical", "pattern": "as any",
                            "resolution": "Project fix."}]})");
  repo_.write(".tarnwick/config.toml",
              "baseline = [\"no-stubs\", \"as-any\"]\nrules = [\"team.json\"]\n");
  repo_.write("src/a.ts",
              "const v = w as any; // TEAM\n"
              "// placeholder for now\n"
              "let list: any[] = [];\n");
  RunResult r = run_tarnwick(
      {"scan", "--scope", "repo", "--format", "json", "--config", ".tarnwick/config.toml"},
      repo_.path());
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<std::string> ids;
  // Pulls ids from the raw JSON text without parsing it. The marker "id":" is six characters long,
  // so start points at the id's first character, and the id runs to the next quote. Only reports
  // written without spaces around the colon match.
  for (size_t at = r.out.find("\"id\":\""); at != std::string::npos;
       at = r.out.find("\"id\":\"", at + 1)) {
    size_t start = at + 6;
    ids.push_back(r.out.substr(start, r.out.find('"', start) - start));
  }
  // no-stubs, then the as-any pack with its first rule replaced in place, then the team pack's
  // remaining new rule at the end.
  EXPECT_EQ(ids, (std::vector<std::string>{"no-stubs-placeholder", "as-any-cast",
                                           "explicit-any-annotation", "team-first"}))
      << r.out;
  // This resolution text exists only in the project's definition, so finding it shows the project
  // rule is the one that ran.
  EXPECT_NE(r.out.find("\"resolution\":\"Project fix.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"severity\":\"critical\""), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tarnwick::e2e

namespace tarnwick::e2e {
namespace {

// A project rule with `matchIn` looks only where it says, through the whole gate.
TEST(ProjectRuleRegion, CodeAndCommentRulesSplitOneLine) {
  // This test builds its own repository because it does not use the RulePacks fixture.
  TempDir repo;
  repo.init_git();
  repo.write(".tarnwick/team.json",
             R"({"team": [
                  {"id": "jquery-in-code", "severity": "high", "pattern": "\\$\\(",
                   "resolution": "Use the DOM API.", "matchIn": "code"},
                  {"id": "ticket-in-comment", "severity": "high", "pattern": "JIRA-\\d+",
                   "resolution": "Link the ticket in the commit.", "matchIn": "comments"}]})");
  repo.write(".tarnwick/config.toml", "roots = [\"src\"]\nrules = [\"team.json\"]\n");
  repo.write("src/a.ts",
             "const msg = 'see JIRA-12'; // $('#x') was here, JIRA-34\n"
             "/* $(\n   JIRA-56 */ $(el).hide();\n");
  RunResult r = run_tarnwick(
      {"scan", "--scope", "repo", "--format", "json", "--config", ".tarnwick/config.toml"},
      repo.path());
  EXPECT_EQ(r.status, 1) << r.err;
  // Line 1: the ticket in the string is code, the one in the comment counts; the call in the
  // comment does not. Line 2 is all comment; line 3 has both.
  for (const char* hit :
       {R"("id":"jquery-in-code","line":3)", R"("id":"ticket-in-comment","line":1)",
        R"("id":"ticket-in-comment","line":3)"}) {
    EXPECT_NE(r.out.find(hit), std::string::npos) << hit << "\n" << r.out;
  }
  for (const char* miss : {R"("id":"jquery-in-code","line":1)", R"("id":"jquery-in-code","line":2)",
                           R"("id":"ticket-in-comment","line":2)"}) {
    EXPECT_EQ(r.out.find(miss), std::string::npos) << miss << "\n" << r.out;
  }
}

}  // namespace
}  // namespace tarnwick::e2e
