/*
 * Runs the repository's agent hook shell scripts as separate processes, feeding each a recorded
 * agent payload on standard input, and checks the exit status and standard error it leaves. The
 * HookScripts fixture builds a git project whose configuration gates the no-stubs and as-any
 * baseline packs; payload() loads a fixture and fills its @FILE@, @COMMAND@ and @ROOT@
 * placeholders, and run() executes a script from the project directory in a small environment that
 * names the built binary. Across these tests status 2 means blocked, 0 means allowed and silent,
 * and 1 means a warning that lets the agent go on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "core/stats/record.h"
#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// Only the status and standard error are kept, since the hooks report to the agent through those
// two.
struct ScriptRun {
  int status = -1;
  std::string err;
};

// The search resumes just past the inserted text, so a replacement that itself contains `from` is
// not matched again; for example "@F@@F@" with "@F@" replaced by "x" becomes "x@F@" and then "xx".
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The agent hook scripts of the repository, fed the payloads the agents send, in a project whose
// configuration gates as-any casts and placeholders.
class HookScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made a git repository before anything else, since the symbolic-link case below relies on git
    // naming the project root.
    repo_.init_git();
    // The suppressions path is relative to the .tarnwick directory: the baseline guard test treats
    // .tarnwick/rules/allow.json as the configured suppressions file.
    repo_.write(".tarnwick/config.toml",
                "roots = [\"src\"]\n"
                "baseline = [\"no-stubs\", \"as-any\"]\n"
                "suppressions = \"rules/allow.json\"\n"
                "[gate]\n"
                "file = [\"critical\", \"high\"]\n"
                "staged = [\"critical\", \"high\"]\n");
    // Gives the configured root one source file with no findings.
    repo_.write("src/ok.ts", "export const ok = 1;\n");
  }

  // A recorded payload with the project, the file and the command filled in.
  std::string payload(std::string_view name, std::string_view file = "",
                      std::string_view command = "") const {
    // value() on the read result makes a missing fixture fail the test at once instead of
    // producing an empty payload.
    std::string text = platform::read_file(std::string(TARNWICK_SOURCE_DIR) +
                                           "/tests/fixtures/agent-payloads/" + std::string(name))
                           .value();
    // An empty file or command simply erases the placeholder, so payloads that do not use it come
    // out unchanged.
    text = replace_all(text, "@FILE@", file);
    text = replace_all(text, "@COMMAND@", command);
    // The project path is filled in last, so any @ROOT@ inside a substituted file or command is
    // replaced too.
    return replace_all(text, "@ROOT@", repo_.path());
  }

  ScriptRun run(std::string_view script, std::string input,
                std::vector<std::string> extra_env = {}) const {
    // Unlike run_tarnwick, the pinned test tools are not put on the search path here; HOME points
    // at this fixture's own home so session files can be read back, and the engine root is an
    // empty directory.
    std::vector<std::string> env = {
        "PATH=" + platform::get_env("PATH").value_or("/usr/bin:/bin"),
        "HOME=" + home_.path(),
        std::string("TARNWICK_BIN=") + TARNWICK_BIN,
        "TARNWICK_ENGINE_ROOT=" + engine_.path(),
    };
    // Extra entries are appended rather than merged, so a name given here appears twice in the
    // list.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    platform::ProcessRequest request;
    // Run as the agents run it: the command is the script itself.
    request.argv = {std::string(TARNWICK_SOURCE_DIR) + "/hooks/" + std::string(script)};
    request.cwd = repo_.path();
    request.env = env;
    request.input = std::move(input);
    platform::ProcessResult r = platform::run_process(request);
    // A process killed by a signal reports 128 plus the signal number, as shells do.
    return {r.exited ? r.exit_code : 128 + r.signal, std::move(r.err)};
  }

  TempDir repo_;
  // Home directory of the scripts; session-start.sh writes its session file under it.
  TempDir home_;
  TempDir engine_;  // no built-in AST rules
  // Holds the symbolic link to the project used by the edit hook test.
  TempDir linked_;
};

TEST_F(HookScripts, EditHookBlocksASloppyEditOfEveryAgentAndPassesACleanOne) {
  repo_.write("src/bad.ts", "export const a = (b as any);\n");
  repo_.write("src/clean.ts", "export const a = \"edited\";\n");
  // linked_/repo points at the project, so the last case names the file through a path git does
  // not report as the root.
  ASSERT_EQ(::symlink(repo_.path().c_str(), linked_.file("repo").c_str()), 0);
  struct Case {
    std::string payload;
    std::string file;  // as the agent names it
  };
  const Case cases[] = {
      {"claude-post-edit.json", repo_.file("src/bad.ts")},
      {"codex-post-apply-patch.json", "src/bad.ts"},  // relative to the session's cwd
      {"gemini-after-write.json", repo_.file("src/bad.ts")},
      // Through a symbolic link to the project: git names the root by its physical path.
      {"claude-post-edit.json", linked_.file("repo/src/bad.ts")},
  };
  // Each case is run twice: once naming bad.ts and once with the same path form pointing at
  // clean.ts.
  for (const Case& c : cases) {
    ScriptRun blocked = run("edit-hook.sh", payload(c.payload, c.file));
    EXPECT_EQ(blocked.status, 2) << c.payload << ": " << blocked.err;
    EXPECT_NE(blocked.err.find("as-any-cast"), std::string::npos) << c.payload << blocked.err;
    // The report must name the file relative to the project root, even when the payload gave an
    // absolute or linked path.
    EXPECT_NE(blocked.err.find("src/bad.ts"), std::string::npos) << c.payload << blocked.err;
    EXPECT_EQ(blocked.err.find('\x1b'), std::string::npos) << "colour codes left in the report";

    // Swapping only the file name keeps the absolute, relative or linked form of the case.
    ScriptRun clean =
        run("edit-hook.sh", payload(c.payload, replace_all(c.file, "bad.ts", "clean.ts")));
    EXPECT_EQ(clean.status, 0) << c.payload << ": " << clean.err;
    EXPECT_EQ(clean.err, "") << c.payload;
  }
}

// Failures of the gate itself must never stop the agent's edit.
TEST_F(HookScripts, EditHookNeverBlocksWhenTheGateCannotRun) {
  repo_.write("src/bad.ts", "export const a = (b as any);\n");
  // A file outside any configured project is not checked.
  TempDir other;
  other.write("x.ts", "export const a = (b as any);\n");
  // x.ts carries the same as-any cast but lies outside the configured project, so status 0 shows
  // it was never checked.
  ScriptRun outside = run("edit-hook.sh", payload("claude-post-edit.json", other.file("x.ts")));
  EXPECT_EQ(outside.status, 0) << outside.err;

  // A broken configuration is a warning (status 1), never a block.
  repo_.write(".tarnwick/config.toml", "roots = [\n");
  // The unterminated array makes the configuration unparseable; the gate exits 2 and the hook
  // passes that status on in its message while exiting 1.
  ScriptRun broken =
      run("edit-hook.sh", payload("claude-post-edit.json", repo_.file("src/bad.ts")));
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("tarnwick: the gate could not check src/bad.ts (status 2)"),
            std::string::npos)
      << broken.err;
}

// Commands that skip or disable git's pre-commit checking must be blocked, while look-alikes must
// pass: -n inside a quoted message, -am without n, and -n after npm's "--".
TEST_F(HookScripts, CommitHookBlocksSkippingTheGate) {
  struct Case {
    std::string payload;
    // Written as it appears inside the JSON payload, since payload() inserts it verbatim.
    std::string command;  // JSON-escaped
    int status;
  };
  const Case cases[] = {
      {"claude-pre-bash.json", R"(git commit --no-verify -m \"wip\")", 2},
      {"claude-pre-bash.json", R"(git add . && git commit -nm wip)", 2},
      {"claude-pre-bash.json", R"(git -c core.hooksPath=/dev/null commit -m x)", 2},
      {"claude-pre-bash.json", R"(HUSKY=0 git commit -m x)", 2},
      {"claude-pre-bash.json", R"(rm -f .git/hooks/pre-commit)", 2},
      {"gemini-before-shell.json", R"(git commit -n -m \"fix\")", 2},
      {"gemini-before-shell.json", R"(git commit --no-verif -m \"fix\")", 2},
      {"claude-pre-bash.json", R"(git commit -m \"explain why -n and --no-verify are banned\")", 0},
      {"claude-pre-bash.json", R"(git commit -am \"fix the parser\")", 0},
      {"claude-pre-bash.json", R"(npm test -- -n 3)", 0},
  };
  // A session in a project without a configuration is left alone.
  TempDir other;
  // Pointing the payload's paths at an unconfigured directory makes even "git commit -n" pass.
  ScriptRun elsewhere =
      run("commit-hook.sh", replace_all(payload("claude-pre-bash.json", "", "git commit -n"),
                                        repo_.path(), other.path()));
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;

  for (const Case& c : cases) {
    ScriptRun r = run("commit-hook.sh", payload(c.payload, "", c.command));
    EXPECT_EQ(r.status, c.status) << c.command << ": " << r.err;
    if (c.status == 2) {
      // Every block begins with the same prefix; allowed commands write nothing.
      EXPECT_TRUE(r.err.starts_with("tarnwick: BLOCKED — ")) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(HookScripts, BaselineGuardBlocksChangesToTheUsersDecisions) {
  // The Codex patch names the baseline relative to the session's directory.
  const std::string patch_payload =
      payload("codex-pre-apply-patch.json", ".tarnwick/baseline.json");
  struct Case {
    std::string name;
    std::string input;
    int status;
  };
  // Edits of the baseline, the configuration, the configured suppressions file, a baseline rewrite
  // through the CLI or a shell redirect into .tarnwick are blocked; reading files, listing the
  // baseline and editing sources are not.
  const Case cases[] = {
      {"write baseline", payload("claude-pre-edit.json", repo_.file(".tarnwick/baseline.json")), 2},
      {"write config", payload("claude-pre-edit.json", repo_.file(".tarnwick/config.toml")), 2},
      {"configured suppressions file",
       payload("claude-pre-edit.json", repo_.file(".tarnwick/rules/allow.json")), 2},
      {"apply_patch on the baseline", patch_payload, 2},
      {"baseline --update",
       payload("claude-pre-bash.json", "",
               "npx tarnwick baseline --update --config .tarnwick/config.toml"),
       2},
      {"baseline --prune", payload("gemini-before-shell.json", "", "tarnwick baseline --prune"), 2},
      {"shell write",
       payload("claude-pre-bash.json", "", R"(echo {} > .tarnwick/suppressions.json)"), 2},
      {"source file", payload("claude-pre-edit.json", repo_.file("src/ok.ts")), 0},
      {"reading the baseline", payload("claude-pre-bash.json", "", "cat .tarnwick/baseline.json"),
       0},
      {"baseline listing",
       payload("claude-pre-bash.json", "", "tarnwick baseline --config .tarnwick/config.toml"), 0},
  };
  for (const Case& c : cases) {
    ScriptRun r = run("baseline-guard.sh", c.input);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    // Allowed cases do not check standard error, only the status.
    if (c.status == 2) {
      EXPECT_TRUE(r.err.starts_with("tarnwick: BLOCKED — ")) << r.err;
    }
  }
}

// session-start.sh must write the session file at the path session_file_path derives from the home
// and the project, and the recorder's parser must accept it.
TEST_F(HookScripts, SessionStartWritesTheSessionFileTheRecorderReads) {
  repo_.mkdir("src/deep");
  const std::string session = session_file_path(home_.path(), repo_.path());

  std::string codex = payload("codex-session-start.json");
  // The session is started from src/deep, yet the file is expected at the path keyed to the
  // project root.
  codex = replace_all(codex, "\"cwd\":\"" + repo_.path(), "\"cwd\":\"" + repo_.file("src/deep"));
  ScriptRun r = run("session-start.sh", codex);
  EXPECT_EQ(r.status, 0) << r.err;
  std::optional<SessionFile> written =
      parse_session_file(platform::read_file(session).value_or(""));
  ASSERT_TRUE(written) << session;
  EXPECT_EQ(written->model, "gpt-5-codex");
  EXPECT_EQ(written->session_id, "0199a213-81c0-7800-8aa1-bbab2a035a53");
  ASSERT_TRUE(written->started_at);
  // started_at must be in the form parse_started_at accepts.
  EXPECT_TRUE(parse_started_at(*written->started_at)) << *written->started_at;

  // Claude may leave the model out: the file then has none, and replaces the earlier one.
  EXPECT_EQ(run("session-start.sh", payload("claude-session-start.json")).status, 0);
  // The second start replaces the file written by the first.
  written = parse_session_file(platform::read_file(session).value_or(""));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->model, std::nullopt);
  EXPECT_EQ(written->session_id, "abc123");

  // Outside a repository nothing is written and the session still starts.
  TempDir plain;
  // Rewriting every project path to a directory outside any repository.
  std::string outside =
      replace_all(payload("claude-session-start.json"), repo_.path(), plain.path());
  EXPECT_EQ(run("session-start.sh", outside).status, 0);
  // The directory holding the session file still has one entry, so the plain directory got no
  // session file of its own.
  EXPECT_EQ(platform::list_dir(platform::parent_path(session).value())->size(), 1u);
}

}  // namespace
}  // namespace tarnwick::e2e
