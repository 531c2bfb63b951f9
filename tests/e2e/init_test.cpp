/*
 * Runs the built executable's `init` command end to end and compares its exact output and the
 * files it leaves. InitTest gives each test its own temporary tree with a home directory and a bin
 * directory of symbolic links to git, which and node, passed as HOME and PATH so that no agent
 * program is found unless a test adds one. Expected text is assembled from kNoRoots,
 * kDefaultConfig and summary(), which appends kNextSteps. The tests cover fresh scaffolding, a
 * second run that preserves the user's files, migration of a legacy JS configuration and its
 * failures, agent settings and hooks, a pre-commit hook that git would ignore, and a fatal error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using V = std::vector<std::string>;

// Written to standard error whenever no source roots are found and src is used instead.
const std::string kNoRoots =
    "tarnwick: WARNING — no source roots detected; defaulting to [\"src\"] — review manually\n";
const std::string kNextSteps =
    "\nNEXT STEPS:\n"
    "  1. Review .tarnwick/convention-sources.json for project rule candidates\n"
    "  2. Author regex rules as JSON rule packs listed in `rules = [...]`; structural AST rules "
    "go in .tarnwick/rules/ast/ as ast-grep YAML\n"
    "  3. Run a dry-run gate pass before enabling blocking mode\n"
    "  4. Drive each new rule to zero hits before enabling blocking mode\n"
    "  5. Run: tarnwick baseline --config .tarnwick/config.toml (absorb pre-existing "
    "violations)\n";
// Expected both for a fresh project with no detected roots and after a legacy migration fails.
const std::string kDefaultConfig =
    "roots = [\"src\"]\n"
    "exts = [\".ts\", \".tsx\", \".astro\"]\n"
    "skipDirs = [\"node_modules\", \"dist\", \"tests\", \".worktrees\"]\n"
    "baseline = [\"no-stubs\", \"ts-suppress\", \"as-any\"]\n"
    "rules = []\n"
    "astRules = \"./rules/ast\"\n"
    "astDisable = []\n"
    "suppressions = \"./suppressions.json\"\n"
    "fixtures = \"./fixtures\"\n"
    "\n[checkers.diff-shape]\nmaxDirs = 5\n"
    "\n[gate]\nfile = [\"critical\", \"high\"]\nstaged = [\"critical\", \"high\"]\n";

// roots and exts are the compact JSON arrays init prints; the agent hooks line is fixed, so this
// fits only runs with no agent program on PATH, and settings defaults to the text printed when the
// project has no .claude/settings.json.
std::string summary(const std::string& roots, const std::string& exts, const std::string& hook,
                    const std::string& settings = "not written (global hooks enforce)") {
  return "\n--- tarnwick init summary ---\n"
         "roots:     " +
         roots + "\nexts:      " + exts +
         "\nskipDirs:  [\"node_modules\",\"dist\",\"tests\",\".worktrees\"]\n"
         "settings:  .claude/settings.json — " +
         settings +
         "\ncheckers:  [\"diff-shape\"]\n"
         "pre-commit hook: " +
         hook + "\nagent hooks:     no agent CLIs detected\n" + kNextSteps;
}

// Each test has a home directory of its own (skills and agent settings land there) and a search
// path of its own holding git and which (no agent program, so no agent is detected), plus node
// unless a test leaves it out.
class InitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.mkdir("home");
    tmp_.mkdir("bin");
    // node is linked because legacy JS configurations are evaluated with it.
    for (const char* tool : {"git", "which", "node"}) link_tool(tool);
  }
  // Links the first executable found in the usual system directories into bin; a failed assertion
  // returns from this helper only, but the test is still marked failed.
  void link_tool(const std::string& tool) {
    std::optional<std::string> found;
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
      std::string path = std::string(dir) + "/" + tool;
      if (access(path.c_str(), X_OK) == 0) {
        found = path;
        break;
      }
    }
    ASSERT_TRUE(found) << tool;
    ASSERT_EQ(symlink(found->c_str(), tmp_.file("bin/" + tool).c_str()), 0);
  }
  RunResult init(const V& args, const std::string& cwd) {
    V full = {"init"};
    full.insert(full.end(), args.begin(), args.end());
    // These HOME and PATH entries replace the harness defaults, so the pinned tools directory is
    // not on this search path.
    return run_tarnwick(full, cwd, {"HOME=" + tmp_.file("home"), "PATH=" + tmp_.file("bin")});
  }

  TempDir tmp_;
};

TEST_F(InitTest, EmptyDirectoryOutsideGitIsScaffolded) {
  // Neither directory exists yet; init creates the whole path.
  const std::string project = tmp_.file("fresh/project");  // created by init
  RunResult r = init({project}, tmp_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "tarnwick: scaffolded " + project + "/.tarnwick/\n" +
                summary("[\"src\"]", "[\".ts\",\".tsx\",\".astro\"]", "skipped (not a git repo)"));
  EXPECT_EQ(r.err, kNoRoots);
  EXPECT_EQ(tmp_.read("fresh/project/.tarnwick/config.toml"), kDefaultConfig);
  EXPECT_EQ(tmp_.read("fresh/project/.tarnwick/suppressions.json"),
            "{\n  \"entries\": [],\n  \"version\": 1\n}\n");
  EXPECT_TRUE(platform::is_directory(tmp_.file("fresh/project/.tarnwick/rules/ast")));
  EXPECT_TRUE(platform::is_directory(tmp_.file("fresh/project/.tarnwick/fixtures/src")));
  // The self-test's canary trigger and recorded checker outputs come from the engine.
  const std::string engine_fixtures = std::string(TARNWICK_SOURCE_DIR) + "/rules/baseline/fixtures";
  // Each copied fixture must match the engine's file byte for byte; value_or turns a missing
  // engine file into a mismatch instead of a crash.
  for (const char* rel : {"tarnwick-canary.invalid.ts", "checker-outputs/tsc.txt",
                          "checker-outputs/typos.expected.json"}) {
    EXPECT_EQ(tmp_.read(std::string("fresh/project/.tarnwick/fixtures/") + rel),
              platform::read_file(engine_fixtures + "/" + rel).value_or("(engine file missing)"))
        << rel;
  }
  // No depcruise script without node_modules/.bin/depcruise, unlike the workspace test.
  EXPECT_FALSE(platform::exists(tmp_.file("fresh/project/.tarnwick/depcruise.cjs")));
  EXPECT_THAT(tmp_.read("fresh/project/.tarnwick/convention-sources.json"),
              HasSubstr("\"agents\": [],\n  \"claude_md\": [],"));
}

// A workspace in a git repository, initialised twice: the second run keeps what the first wrote
// (and what the user changed since), rewrites the convention sources and finds no new roots in
// its own fixtures.
TEST_F(InitTest, WorkspaceThenSecondRunPreserves) {
  const std::string project = tmp_.file("mono");
  // The workspace glob yields three packages; docs has no src and is left out of the roots.
  tmp_.write("mono/package.json", R"({"workspaces": ["packages/*"]})");
  tmp_.write("mono/packages/ui/src/button.tsx", "export const b = 1;\n");
  // The extensions reported come from the files found, .tsx and .js, not from the defaults.
  tmp_.write("mono/packages/api/src/server.js", "module.exports = {};\n");
  tmp_.write("mono/packages/docs/README.md", "no src here\n");
  // An empty file is enough for depcruise to be detected, adding its checker section and
  // depcruise.cjs.
  tmp_.write("mono/node_modules/.bin/depcruise", "");
  platform::ProcessRequest git_init;
  git_init.argv = {"git", "init", "-q", project};
  platform::ProcessResult git = platform::run_process(git_init);
  ASSERT_TRUE(git.ok()) << git.err;

  RunResult first = init({}, project);  // the current directory
  ASSERT_EQ(first.status, 0) << first.err;
  // Roots were found, so no warning is printed.
  EXPECT_EQ(first.err, "");
  EXPECT_THAT(first.out, HasSubstr("tarnwick: scaffolded " + project + "/.tarnwick/\n"));
  EXPECT_THAT(first.out, HasSubstr("roots:     [\"packages/api/src\",\"packages/ui/src\"]\n"
                                   "exts:      [\".tsx\",\".js\"]\n"));
  EXPECT_THAT(first.out, HasSubstr("checkers:  [\"depcruise\",\"diff-shape\"]\n"
                                   "pre-commit hook: created\n"
                                   "agent hooks:     no agent CLIs detected\n"));
  EXPECT_THAT(tmp_.read("mono/.git/hooks/pre-commit"), HasSubstr("# tarnwick-hook v1 BEGIN"));
  const std::string config = tmp_.read("mono/.tarnwick/config.toml");
  EXPECT_THAT(config, HasSubstr("roots = [\"packages/api/src\", \"packages/ui/src\"]\n"
                                "exts = [\".tsx\", \".js\"]\n"));
  EXPECT_THAT(config, HasSubstr("\n[checkers.depcruise]\n\n[checkers.diff-shape]\nmaxDirs = 5\n"));
  EXPECT_THAT(tmp_.read("mono/.tarnwick/depcruise.cjs"),
              HasSubstr("// generated by tarnwick init — universal rules"));

  // The user's changes made between runs, each of which the second run must keep.
  tmp_.write("mono/.tarnwick/config.toml", "roots = [\"packages/ui/src\"]\n");
  tmp_.write("mono/.tarnwick/suppressions.json", "{\"entries\": [], \"version\": 1}\n");
  tmp_.write("mono/.tarnwick/depcruise.cjs", "// mine\n");
  // A source file inside the fixtures, which must not turn into a new root.
  tmp_.write("mono/.tarnwick/fixtures/src/sample.ts", "");
  tmp_.write("mono/.tarnwick/fixtures/checker-outputs/tsc.txt", "recorded by the project\n");
  tmp_.write("mono/AGENTS.md", "# agents\n");
  RunResult second = init({project}, tmp_.path());
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err,
            "\ntarnwick: " + project +
                "/.tarnwick/config.toml already exists — preserved (not overwritten)\n");
  EXPECT_THAT(second.out, Not(HasSubstr("scaffolded")));
  // The summary still shows the detected roots, although the configuration keeps the user's single
  // root.
  EXPECT_THAT(second.out, HasSubstr("roots:     [\"packages/api/src\",\"packages/ui/src\"]\n"));
  EXPECT_THAT(second.out, HasSubstr("pre-commit hook: unchanged\n"));
  EXPECT_EQ(tmp_.read("mono/.tarnwick/config.toml"), "roots = [\"packages/ui/src\"]\n");
  EXPECT_EQ(tmp_.read("mono/.tarnwick/suppressions.json"), "{\"entries\": [], \"version\": 1}\n");
  EXPECT_EQ(tmp_.read("mono/.tarnwick/depcruise.cjs"), "// mine\n");
  EXPECT_EQ(tmp_.read("mono/.tarnwick/fixtures/checker-outputs/tsc.txt"),
            "recorded by the project\n");
  // convention-sources.json is rewritten on each run, so the AGENTS.md added since the first run
  // now shows up.
  EXPECT_THAT(tmp_.read("mono/.tarnwick/convention-sources.json"),
              HasSubstr("\"knowledge_docs\": [\n    \"AGENTS.md\"\n  ],"));
}

TEST_F(InitTest, LegacyConfigurationIsMigrated) {
  tmp_.write("p/src/a.ts", "");
  // The numeric entry in rules is not counted; only the string path is reported as a dropped pack.
  tmp_.write("p/.tarnwick/config.mjs",
             "const roots = ['src'];\n"
             "export default { roots, rules: ['./old-pack.mjs', 7], checkers: { knip: true } };\n");
  const std::string project = tmp_.file("p");
  RunResult r = init({project}, tmp_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("tarnwick: migrated legacy JS config " + project +
                                           "/.tarnwick/config.mjs → " + project +
                                           "/.tarnwick/config.toml\n\n--- tarnwick init summary"));
  EXPECT_EQ(r.err,
            "tarnwick: WARNING — dropped 1 legacy JS rule pack(s) the native engine cannot "
            "execute: ./old-pack.mjs — re-author each as a JSON regex rule pack and list it in "
            "`rules = [...]` in config.toml\n"
            "tarnwick: legacy " +
                project +
                "/.tarnwick/config.mjs is now unused — delete it (the pre-commit hook was "
                "rewritten to read config.toml)\n");
  // Only the settings present in the legacy file come through: no exts or skipDirs, no baseline
  // packs, knip as the only checker.
  EXPECT_EQ(tmp_.read("p/.tarnwick/config.toml"),
            "roots = [\"src\"]\nbaseline = []\nrules = []\nastRules = \"./rules/ast\"\n"
            "astDisable = []\nsuppressions = \"./suppressions.json\"\nfixtures = \"./fixtures\"\n"
            "\n[checkers.knip]\n"
            "\n[gate]\nfile = [\"critical\", \"high\"]\nstaged = [\"critical\", \"high\"]\n");
  EXPECT_TRUE(platform::is_regular_file(tmp_.file("p/.tarnwick/config.mjs")));  // left alone

  // A third run finds config.toml and says nothing of the legacy file.
  RunResult again = init({project}, tmp_.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_THAT(again.err, Not(HasSubstr("legacy")));
  EXPECT_THAT(again.err, HasSubstr("already exists — preserved"));
}

// A migration that fails leaves a warning and a freshly scaffolded configuration.
TEST_F(InitTest, LegacyConfigurationThatCannotBeMigrated) {
  // Every failure still exits 0, warns with the reason and falls back to the default
  // configuration.
  struct Case {
    const char* name;
    const char* file;
    const char* module;
    bool node_on_path;
    std::string reason;  // after the legacy path
  };
  const std::string project = tmp_.file("p");
  // The second case shows a .tarn-wick/config.cjs is also found as a legacy configuration; the
  // third expects only the start of a reason whose remainder is not fixed.
  const Case cases[] = {
      {"default export is a string", ".tarnwick/config.mjs", "export default 'src';\n", true,
       "node failed to evaluate " + project +
           "/.tarnwick/config.mjs: config default export is not an object"},
      {"module throws", ".tarn-wick/config.cjs", "throw new Error('boom');\n", true,
       "node failed to evaluate " + project + "/.tarn-wick/config.cjs: boom"},
      {"ux name that is no TOML key", ".tarnwick/config.mjs",
       "export default { roots: ['src'], checkerConcurrency: 2, ux: { 'bad key': 'x' } };\n", true,
       "migrated config did not resolve ("},
      {"node not on the search path", ".tarnwick/config.mjs", "export default {};\n", false,
       "node not available to read legacy config (No such file or directory); install Node or "
       "migrate manually"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty project.
    platform::remove_tree(project);
    tmp_.write(std::string("p/") + c.file, c.module);
    // The node link stays removed for the cases after this one, which is why that case comes last.
    if (!c.node_on_path) platform::remove_tree(tmp_.file("bin/node"));
    RunResult r = init({project}, tmp_.path());
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_THAT(r.err, HasSubstr("tarnwick: WARNING — found legacy config " + project + "/" +
                                 c.file + " but could not migrate it: " + c.reason))
        << c.name << "\n"
        << r.err;
    EXPECT_THAT(r.err, HasSubstr(" — scaffolded a fresh config instead; reconcile your old "
                                 "settings manually\n"))
        << c.name;
    EXPECT_THAT(r.out, ::testing::StartsWith("tarnwick: scaffolded " + project + "/.tarnwick/\n"))
        << c.name;
    EXPECT_EQ(tmp_.read("p/.tarnwick/config.toml"), kDefaultConfig) << c.name;
  }
}

// The project's own agent settings are only ever pruned of tarnwick's hooks; the user's agent
// programs get the hooks in their user-level settings, and the bundled skills are copied.
TEST_F(InitTest, AgentSettingsSkillsAndHooks) {
  const std::string engine = TARNWICK_SOURCE_DIR;
  // A hook entry pointing at the engine's edit-hook.sh, which init treats as one of its own.
  const std::string ours =
      R"({"command": ")" + engine + R"(/hooks/edit-hook.sh", "type": "command"})";
  struct Case {
    const char* name;
    std::string settings;  // the project's .claude/settings.json
    std::string status;
    std::string err;
    bool backup;
  };
  // Only a file that held tarnwick's hook is rewritten and backed up; the user's hooks and invalid
  // JSON are left untouched, the latter with a message.
  const Case cases[] = {
      {"stale tarnwick hook",
       R"({"hooks": {"PostToolUse": [{"matcher": "Edit|Write", "hooks": [)" + ours + "]}]}}",
       "pruned stale tarnwick hooks", "", true},
      {"only the user's hooks",
       R"({"hooks": {"Stop": [{"matcher": "", "hooks": [{"type": "command", "command": "say"}]}]}})",
       "no tarnwick hooks (untouched)", "", false},
      {"not JSON", "{hooks", "invalid-json (untouched)", "is not valid JSON — left untouched\n",
       false},
  };
  link_tool("true");
  // An executable named codex on the search path makes init detect the Codex agent.
  ASSERT_EQ(rename(tmp_.file("bin/true").c_str(), tmp_.file("bin/codex").c_str()), 0);
  for (const Case& c : cases) {
    // The two cases without a backup share p-0, which is cleared at the top of each iteration.
    const std::string project = tmp_.file(c.backup ? "p-1" : "p-0");
    platform::remove_tree(project);
    // tmp_.write takes a path relative to the temporary directory, so its prefix and slash are cut
    // off.
    tmp_.write(platform::join_path(project, ".claude/settings.json").substr(tmp_.path().size() + 1),
               c.settings);
    RunResult r = init({project}, tmp_.path());
    ASSERT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_THAT(r.out, HasSubstr("settings:  .claude/settings.json — " + c.status + "\n"))
        << c.name;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, kNoRoots) << c.name;
    } else {
      EXPECT_EQ(r.err, "\ntarnwick: " + project + "/.claude/settings.json " + c.err + kNoRoots)
          << c.name;
    }
    // settings.json.bak exists only where the file was pruned.
    EXPECT_EQ(platform::exists(project + "/.claude/settings.json.bak"), c.backup) << c.name;
    const std::string settings = platform::read_file(project + "/.claude/settings.json").value();
    EXPECT_THAT(settings, Not(HasSubstr("edit-hook.sh"))) << c.name;
  }
  // codex is on the search path: its user settings get the hooks, once.
  RunResult again = init({tmp_.file("p-0")}, tmp_.path());
  EXPECT_THAT(again.out, HasSubstr("agent hooks:     codex — already-present\n"));
  EXPECT_THAT(tmp_.read("home/.codex/hooks.json"), HasSubstr(engine + "/hooks/edit-hook.sh"));
  // The bundled skill is copied into the user-level Claude directory.
  EXPECT_TRUE(platform::is_regular_file(tmp_.file("home/.claude/skills/tarnwick/SKILL.md")));
}

// Where git would never run the hook, init says why instead of reporting it installed.
TEST_F(InitTest, HooksSwitchedOffAreReported) {
  const std::string project = tmp_.file("p");
  tmp_.mkdir("p");
  platform::ProcessRequest git_init;
  git_init.argv = {"git", "init", "-q", project};
  ASSERT_TRUE(platform::run_process(git_init).ok());
  // An empty core.hooksPath makes git run no hooks, so init must not write one.
  git_init.argv = {"git", "-C", project, "config", "core.hooksPath", ""};
  ASSERT_TRUE(platform::run_process(git_init).ok());
  RunResult r = init({project}, tmp_.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("pre-commit hook: skipped — tool: core.hooksPath is set to an "
                               "empty value"));
  EXPECT_FALSE(platform::exists(project + "/.git/hooks/pre-commit"));
}

TEST_F(InitTest, FatalFailureStopsInit) {
  // A plain file where the .tarnwick directory belongs makes creating its subdirectories fail.
  tmp_.write("p/.tarnwick", "a file where the configuration directory belongs");
  const std::string project = tmp_.file("p");
  RunResult r = init({project}, tmp_.path());
  // The failure exits 1 with nothing on standard output and the failing step on standard error.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tarnwick: init failed: mkdir " + project + "/.tarnwick/rules/ast: Not a directory\n");
}

}  // namespace
}  // namespace tarnwick::e2e
