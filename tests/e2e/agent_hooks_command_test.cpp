/*
 * Runs the agent-hooks sub-commands end to end against a private home directory, checking their
 * report lines and the exact files they leave behind. Each test seeds agent settings files, then
 * runs install, remove, reinstall or status and compares stdout, stderr, exit status and file
 * bytes. Agent programs are faked by executable scripts in a directory placed first on the search
 * path, so each test sets which agents count as detected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/harness.h"

namespace tarnwick::e2e {
namespace {

// `agent-hooks` with its own home directory, engine root and search path (`which` and, per test,
// stand-ins for agent programs).
class AgentHooksCommand : public ::testing::Test {
 protected:
  // Prepends the sub-command and runs with the home directory as working directory and an
  // environment of only these three variables, so the run sees the fixture's home, engine root and
  // search path rather than the caller's.
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "agent-hooks");
    return run_tarnwick(args, home_.path(),
                        {"HOME=" + home_.path(), "TARNWICK_ENGINE_ROOT=" + root(),
                         "PATH=" + programs_.path() + ":/usr/bin:/bin"});
  }
  // Writes a script that only exits 0 and makes it executable (mode 755); the later install and
  // status runs report its presence on the search path as detected.
  void put_program(const std::string& name) {
    programs_.write(name, "#!/bin/sh\nexit 0\n");
    ::chmod(programs_.file(name).c_str(), 0755);
  }
  // The engine root handed to the command; installed hook commands are built from it.
  std::string root() const { return engine_.file("engine"); }
  // Expected hook command text: the engine root, then /hooks/, then the script name, e.g.
  // <root>/hooks/edit-hook.sh.
  std::string cmd(std::string_view script) const {
    return root() + "/hooks/" + std::string(script);
  }
  // One settings file serves the claude / cld / cursor-agent group, so every line for that group
  // names this path.
  std::string claude_settings() const { return home_.file(".claude/settings.json"); }

  // Stands in for HOME; every agent settings path in these tests lives under it.
  TempDir home_;
  TempDir engine_;
  // Holds the fake agent programs; it comes first on PATH.
  TempDir programs_;
};

// Install with nothing detected, then with a listed agent, then with detected ones, then again to
// show nothing changes, and finally status.
TEST_F(AgentHooksCommand, InstallsForDetectedOrListedAgentsAndThenChangesNothing) {
  // No fake programs yet and no --agent: nothing is written, and the run still exits 0.
  RunResult none = run({"install"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out,
            "tarnwick: no agent CLIs detected — pass --agent <id> to install for a specific "
            "agent\n");

  // Listed agents are installed whether detected or not, in their own event and tool names.
  RunResult codex = run({"install", "--agent", "codex"});
  // Codex is listed but not detected, so its file is created; keys come out sorted, indented by
  // two spaces, with one matcher entry per hook script.
  EXPECT_EQ(codex.out,
            "tarnwick: agent-hooks codex — created (" + home_.file(".codex/hooks.json") + ")\n");
  EXPECT_EQ(home_.read(".codex/hooks.json"), R"({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": ")" + cmd("edit-hook.sh") +
                                                 R"(",
            "type": "command"
          }
        ],
        "matcher": "Edit|Write|apply_patch"
      }
    ],
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": ")" + cmd("commit-hook.sh") +
                                                 R"(",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      },
      {
        "hooks": [
          {
            "command": ")" + cmd("baseline-guard.sh") +
                                                 R"(",
            "type": "command"
          }
        ],
        "matcher": "Bash|Edit|Write|apply_patch"
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "command": ")" + cmd("session-start.sh") +
                                                 R"(",
            "type": "command"
          }
        ],
        "matcher": ""
      }
    ]
  }
}
)");
  // No backup is made when the file did not exist before.
  EXPECT_FALSE(platform::exists(home_.file(".codex/hooks.json.bak")));

  // Detecting cursor-agent installs the whole claude group; codex, already installed but neither
  // detected nor listed, gets no line this time.
  put_program("cursor-agent");
  put_program("gemini");
  RunResult detected = run({"install"});
  EXPECT_EQ(detected.out, "tarnwick: agent-hooks claude / cld / cursor-agent — created (" +
                              claude_settings() +
                              ")\n"
                              "tarnwick: agent-hooks gemini — created (" +
                              home_.file(".gemini/settings.json") + ")\n");
  // Gemini receives its own event name and tool names rather than the PostToolUse and Edit|Write
  // names written for codex.
  const std::string gemini = home_.read(".gemini/settings.json");
  EXPECT_NE(gemini.find("\"AfterTool\": ["), std::string::npos);
  EXPECT_NE(gemini.find("\"matcher\": \"run_shell_command|write_file|replace\""),
            std::string::npos);

  // A second install must leave the bytes unchanged, report already-present and make no backup.
  const std::string before = home_.read(".claude/settings.json");
  RunResult again = run({"install", "--agent", "claude"});
  EXPECT_EQ(again.out, "tarnwick: agent-hooks claude / cld / cursor-agent — already-present (" +
                           claude_settings() + ")\n");
  EXPECT_EQ(home_.read(".claude/settings.json"), before);
  EXPECT_FALSE(platform::exists(claude_settings() + ".bak"));

  // Status lists every agent in a fixed order (mark, name, state, detection, path); codex shows
  // installed though not detected, and grok shows not-installed.
  RunResult status = run({"status"});
  EXPECT_EQ(status.status, 0);
  EXPECT_EQ(status.out, "  ✓  claude / cld / cursor-agent   installed      (detected)  " +
                            claude_settings() +
                            "\n"
                            "  ✓  codex                         installed      (not detected)  " +
                            home_.file(".codex/hooks.json") +
                            "\n"
                            "  ✗  grok                          not-installed  (not detected)  " +
                            home_.file(".grok/hooks/tarnwick.json") +
                            "\n"
                            "  ✓  gemini                        installed      (detected)  " +
                            home_.file(".gemini/settings.json") + "\n");
}

// Merging keeps foreign hooks and keys, backs up the original and drops a tarnwick hook from
// another root; remove then undoes exactly the merge.
TEST_F(AgentHooksCommand, MergesIntoUserSettingsWithABackupAndReplacesStaleCopies) {
  // The user's own Bash hook sits beside a baseline-guard command from a different engine root.
  const std::string user = R"({"model": "opus", "hooks": {"PreToolUse": [
    {"matcher": "Bash", "hooks": [{"type": "command", "command": "/home/me/audit.sh"}]},
    {"matcher": "Bash|Edit|Write", "hooks": [{"type": "command", "command": "/old/tarnwick/hooks/baseline-guard.sh"}]}
  ]}})";
  home_.write(".claude/settings.json", user);
  RunResult r = run({"install", "--agent", "claude"});
  EXPECT_EQ(r.out, "tarnwick: agent-hooks claude / cld / cursor-agent — merged (" +
                       claude_settings() + ")\n");
  // The backup holds the user's original bytes.
  EXPECT_EQ(home_.read(".claude/settings.json.bak"), user);
  const std::string merged = home_.read(".claude/settings.json");
  // The /old/tarnwick command is gone rather than kept beside the new one.
  EXPECT_EQ(merged.find("/old/tarnwick"), std::string::npos) << merged;
  EXPECT_TRUE(merged.starts_with(R"({
  "hooks": {
    "PostToolUse": [)"));
  // commit-hook is appended after the user's audit.sh in the existing Bash entry, and
  // baseline-guard takes the stale command's place in the existing Bash|Edit|Write entry instead
  // of opening a new Bash|Edit|Write|apply_patch entry.
  EXPECT_NE(merged.find(R"(
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "/home/me/audit.sh",
            "type": "command"
          },
          {
            "command": ")" +
                        cmd("commit-hook.sh") + R"(",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      },
      {
        "hooks": [
          {
            "command": ")" +
                        cmd("baseline-guard.sh") + R"(",
            "type": "command"
          }
        ],
        "matcher": "Bash|Edit|Write"
      }
    ],)"),
            std::string::npos)
      << merged;
  // Keys are written sorted, so the user's model key follows hooks.
  EXPECT_TRUE(merged.ends_with("  },\n  \"model\": \"opus\"\n}\n")) << merged;

  // remove takes exactly what install added.
  RunResult removed = run({"remove", "--agent", "claude"});
  EXPECT_EQ(removed.out, "tarnwick: agent-hooks claude / cld / cursor-agent — removed (" +
                             claude_settings() + ")\n");
  // Only the user's hook is left; event arrays and matcher entries that became empty are dropped.
  EXPECT_EQ(home_.read(".claude/settings.json"), R"({
  "hooks": {
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "/home/me/audit.sh",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      }
    ]
  },
  "model": "opus"
}
)");
  // Each write backs up the file it replaces, so the backup now holds the merged version.
  EXPECT_EQ(home_.read(".claude/settings.json.bak"), merged);
}

TEST_F(AgentHooksCommand, RemoveReinstallAndInvalidFiles) {
  // Gemini's settings file has an empty hooks object, grok's file is not JSON, and claude and
  // codex have no file.
  home_.write(".gemini/settings.json", "{\"hooks\": {}}\n");
  home_.write(".grok/hooks/tarnwick.json", "{ not json");
  // Remove without --agent goes over every agent, detected or not, and exits 0 even when files are
  // missing or invalid.
  RunResult removed = run({"remove"});
  EXPECT_EQ(removed.status, 0);
  EXPECT_EQ(removed.out, "tarnwick: agent-hooks claude / cld / cursor-agent — not-found (" +
                             claude_settings() +
                             ")\n"
                             "tarnwick: agent-hooks codex — not-found (" +
                             home_.file(".codex/hooks.json") +
                             ")\n"
                             "tarnwick: agent-hooks grok — invalid-json (" +
                             home_.file(".grok/hooks/tarnwick.json") +
                             ")\n"
                             "tarnwick: agent-hooks gemini — removed (" +
                             home_.file(".gemini/settings.json") + ")\n");
  // The empty hooks object is dropped too, leaving an empty document.
  EXPECT_EQ(home_.read(".gemini/settings.json"), "{}\n");

  // Install leaves an invalid file alone: nothing on stdout, the reason on stderr, the bytes
  // unchanged.
  RunResult invalid = run({"install", "--agent", "grok"});
  EXPECT_EQ(invalid.out, "");
  EXPECT_EQ(invalid.err, "tarnwick: agent-hooks grok — " + home_.file(".grok/hooks/tarnwick.json") +
                             " is not valid JSON, left untouched\n");
  EXPECT_EQ(home_.read(".grok/hooks/tarnwick.json"), "{ not json");

  ASSERT_EQ(run({"install", "--agent", "claude"}).status, 0);
  // Reinstall first removes, giving the reason in place of a path, then installs into the file the
  // removal left behind, which is why the second line says merged rather than created.
  RunResult reinstall = run({"reinstall", "--agent", "claude"});
  EXPECT_EQ(reinstall.out,
            "tarnwick: agent-hooks claude / cld / cursor-agent — removed (reinstalling)\n"
            "tarnwick: agent-hooks claude / cld / cursor-agent — merged (" +
                claude_settings() + ")\n");

  // Two of the four commands: partial. An unknown sub-command lists and exits 2.
  home_.write(".codex/hooks.json", R"({"hooks": {"PreToolUse": [{"hooks": [
    {"type": "command", "command": ")" +
                                       cmd("commit-hook.sh") + R"("},
    {"type": "command", "command": ")" +
                                       cmd("baseline-guard.sh") + R"("}]}]}})");
  // The listing reuses the status table, with ~ marking a partial install and ! an unreadable
  // file.
  RunResult listing = run({"frobnicate"});
  EXPECT_EQ(listing.status, 2);
  EXPECT_NE(listing.out.find("  ~  codex                         partial        (not detected)"),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("  !  grok                          invalid-json   (not detected)"),
            std::string::npos)
      << listing.out;
}

}  // namespace
}  // namespace tarnwick::e2e
