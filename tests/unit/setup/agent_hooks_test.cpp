/*
 * Tests agent hook setup: the agent table, is_tool_command, add_agent_hooks merging hook entries
 * into a settings document, count_registered, and prune_document removing them. Commands come from
 * hook_command with a root and a script name. Both add_agent_hooks and prune_document return
 * whether the document changed, so a second identical call returns false.
 */
#include "core/setup/agent_hooks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarnwick {
namespace {

using nlohmann::json;

// Every hook command in these tests is built under this root.
constexpr std::string_view kRoot = "/opt/tarnwick";

// Only called with ids present in the table.
const AgentInfo& agent(std::string_view id) { return *find_agent(id); }
// Gives the exact command text add_agent_hooks writes, such as "/opt/tarnwick/hooks/edit-hook.sh".
std::string cmd(std::string_view script) { return hook_command(kRoot, script); }

// Table order is fixed, and two of the ids share the same four hook specs.
TEST(AgentTable, FourAgentsInOrderWithTheirOwnEventAndToolNames) {
  std::vector<std::string_view> ids;
  for (const AgentInfo& a : agent_table()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string_view>{"claude", "codex", "grok", "gemini"}));
  EXPECT_EQ(agent("grok").settings_file, ".grok/hooks/tarnwick.json");

  // Claude Code and Grok read the same table.
  const std::vector<std::tuple<std::string, std::string, std::string>> claude = {
      {"SessionStart", "", "session-start.sh"},
      {"PreToolUse", "Bash", "commit-hook.sh"},
      {"PreToolUse", "Bash|Edit|Write", "baseline-guard.sh"},
      {"PostToolUse", "Edit|Write", "edit-hook.sh"}};
  for (std::string_view id : {"claude", "grok"}) {
    std::vector<std::tuple<std::string, std::string, std::string>> specs;
    for (const HookSpec& s : agent(id).hooks) {
      specs.emplace_back(std::string(s.event), std::string(s.matcher), std::string(s.script));
    }
    EXPECT_EQ(specs, claude) << id;
  }
  // Codex edits through apply_patch; Gemini CLI names events and tools its own way.
  EXPECT_EQ(agent("codex").hooks[3].matcher, "Edit|Write|apply_patch");
  EXPECT_EQ(agent("gemini").hooks[1].event, "BeforeTool");
  EXPECT_EQ(agent("gemini").hooks[3].event, "AfterTool");
  EXPECT_EQ(agent("gemini").hooks[3].matcher, "write_file|replace");
}

// A script under a hooks directory is recognised whatever its directory, including "~". The root
// itself counts only when it is absolute and not "/", so "." and "" roots never match by root. A
// suffix after ".sh" defeats the script-name test.
TEST(IsToolCommand, ScriptNamesAlwaysEngineRootOnlyWhenAbsoluteAndNotSlash) {
  struct Case {
    std::string command;
    std::string root;
    bool tool;
  };
  const Case cases[] = {
      {"/opt/tarnwick/hooks/edit-hook.sh", "/opt/tarnwick", true},
      {"/old/place/hooks/commit-hook.sh", "/opt/tarnwick", true},
      {"bash /opt/tarnwick/bin/other.sh --flag", "/opt/tarnwick", true},
      {"/usr/local/bin/my-linter", "/opt/tarnwick", false},
      {"/usr/local/bin/my-linter", "/", false},
      {"./lint.sh", ".", false},
      {"anything", "", false},
      {"~/hooks/session-start.sh", "", true},
      {"/x/hooks/session-start.sh.disabled", "/opt/tarnwick", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_tool_command(c.command, c.root), c.tool) << c.command << " / " << c.root;
  }
}

// An empty document gains a "hooks" object with one group per spec. Output has sorted keys,
// two-space indent and a final newline. The second add finds all four commands already present, so
// it reports no change.
TEST(AddAgentHooks, IntoAnEmptyDocumentThenNothingMore) {
  json doc = json::object();
  EXPECT_TRUE(add_agent_hooks(doc, agent("claude"), kRoot));
  EXPECT_EQ(settings_text(doc), R"({
  "hooks": {
    "PostToolUse": [
      {
        "hooks": [
          {
            "command": "/opt/tarnwick/hooks/edit-hook.sh",
            "type": "command"
          }
        ],
        "matcher": "Edit|Write"
      }
    ],
    "PreToolUse": [
      {
        "hooks": [
          {
            "command": "/opt/tarnwick/hooks/commit-hook.sh",
            "type": "command"
          }
        ],
        "matcher": "Bash"
      },
      {
        "hooks": [
          {
            "command": "/opt/tarnwick/hooks/baseline-guard.sh",
            "type": "command"
          }
        ],
        "matcher": "Bash|Edit|Write"
      }
    ],
    "SessionStart": [
      {
        "hooks": [
          {
            "command": "/opt/tarnwick/hooks/session-start.sh",
            "type": "command"
          }
        ],
        "matcher": ""
      }
    ]
  }
}
)");
  EXPECT_EQ(count_registered(doc, agent("claude"), kRoot), 4);
  EXPECT_FALSE(add_agent_hooks(doc, agent("claude"), kRoot));
}

// Unrelated keys and non-array event values are left alone.
TEST(AddAgentHooks, JoinsMatchingGroupsAndAppendsAfterTheUsersOwn) {
  json doc = json::parse(R"({
    "model": "x",
    "hooks": {
      "PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command", "command": "mine.sh"}]}],
      "SessionStart": [{"hooks": [{"type": "command", "command": "/opt/tarnwick/hooks/session-start.sh"}]}],
      "Stop": "not an array"
    }
  })");
  EXPECT_TRUE(add_agent_hooks(doc, agent("claude"), kRoot));
  EXPECT_EQ(doc["model"], "x");
  EXPECT_EQ(doc["hooks"]["Stop"], "not an array");
  // The user's Bash group receives the commit hook after the user's entry.
  EXPECT_EQ(doc["hooks"]["PreToolUse"][0]["hooks"],
            json::parse(R"([{"type": "command", "command": "mine.sh"},
                            {"type": "command", "command": "/opt/tarnwick/hooks/commit-hook.sh"}])"));
  // No user group has this matcher, so a new group is appended after the user's.
  EXPECT_EQ(doc["hooks"]["PreToolUse"][1]["matcher"], "Bash|Edit|Write");
  // A group without a matcher is not reused; the command is then counted once.
  ASSERT_EQ(doc["hooks"]["SessionStart"].size(), 2u);
  // The user's matcher-less group keeps its command and a new group with matcher "" is added, yet
  // count_registered still reports four.
  EXPECT_EQ(doc["hooks"]["SessionStart"][1]["matcher"], "");
  EXPECT_EQ(count_registered(doc, agent("claude"), kRoot), 4);
}

// Tool commands are removed whether under this root or an old one, groups emptied by that go, and
// events left empty go, as does the already-empty "Empty". Non-object groups and groups without a
// hooks key stay.
TEST(PruneDocument, DropsOurEntriesGroupsAndEmptyContainers) {
  json doc = json::parse(R"({
    "hooks": {
      "PreToolUse": [
        {"matcher": "Bash", "hooks": [{"type": "command", "command": "mine.sh"},
                                      {"type": "command", "command": "/old/hooks/commit-hook.sh"}]},
        {"matcher": "Edit", "hooks": [{"type": "command", "command": "/opt/tarnwick/hooks/edit-hook.sh"}]},
        "odd group",
        {"matcher": "x"}
      ],
      "PostToolUse": [{"matcher": "Edit|Write", "hooks": [{"type": "command", "command": "/opt/tarnwick/hooks/edit-hook.sh"}]}],
      "Empty": []
    }
  })");
  EXPECT_TRUE(prune_document(doc, kRoot, {}));
  EXPECT_EQ(doc, json::parse(R"({
    "hooks": {
      "PreToolUse": [
        {"matcher": "Bash", "hooks": [{"type": "command", "command": "mine.sh"}]},
        "odd group",
        {"matcher": "x"}
      ]
    }
  })"));
  // Nothing is left to remove, so a second prune reports no change.
  EXPECT_FALSE(prune_document(doc, kRoot, {}));

  // Kept commands stay; an empty hooks object goes (a change).
  json kept = json::parse(R"({"hooks": {"A": [{"matcher": "", "hooks": [
      {"type": "command", "command": "/opt/tarnwick/hooks/edit-hook.sh"}]}]}})");
  // The third argument lists commands to keep; since the only entry is kept, nothing changes.
  EXPECT_FALSE(prune_document(kept, kRoot, {cmd("edit-hook.sh")}));
  json empty = json::parse(R"({"hooks": {}, "other": 1})");
  // Removing an empty hooks object counts as a change even though no command was dropped.
  EXPECT_TRUE(prune_document(empty, kRoot, {}));
  EXPECT_EQ(empty, json::parse(R"({"other": 1})"));
  json no_hooks = json::parse(R"([1, 2])");
  // A document that is not an object is left as is.
  EXPECT_FALSE(prune_document(no_hooks, kRoot, {}));
}

}  // namespace
}  // namespace tarnwick
