#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Registers tarnwick's four agent hook scripts (hooks/ of the engine root) in each coding agent's
// user-level settings file, and takes them out again. Settings files are JSON documents edited in
// place: unrelated content stays, a ".bak" copy is written before every change, and the tool's own
// entries are recognised so that repeated runs change nothing.
namespace tarnwick {

// One hook registration: the event, the matcher ("" for session start) and the script in hooks/.
struct HookSpec {
  std::string_view event;
  std::string_view matcher;
  std::string_view script;
};

struct AgentInfo {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> programs;  // looked up with `which`
  std::string_view settings_file;              // relative to the home directory
  std::span<const HookSpec> hooks;             // in the agent's own event and tool names
};

// claude, codex, grok, gemini, in that order.
std::span<const AgentInfo> agent_table();
const AgentInfo* find_agent(std::string_view id);

// The command of a hook registration: <engine root>/hooks/<script>.
std::string hook_command(std::string_view engine_root, std::string_view script);

struct AgentInstallResult {
  std::string id;
  std::string label;
  std::string status;  // "created", "merged", "already-present", "invalid-json"
  std::string path;
};

struct PruneResult {
  std::string path;
  std::string status;  // "removed", "not-present", "not-found", "invalid-json"
};

struct AgentRemoveResult {
  std::string id;
  std::string label;
  std::string status;  // a prune status
  std::string path;
};

struct AgentStatus {
  std::string id;
  std::string label;
  std::string status;  // "installed", "partial", "not-installed", "invalid-json"
  std::string path;
  bool detected = false;
};

// The agents of the table for which one of their programs is on the search path, in table order.
std::vector<const AgentInfo*> detect_agents();

// Without `ids` the detected agents; with them the listed agents in table order, detected or not.
// An agent whose settings file cannot be read or written gives no result.
std::vector<AgentInstallResult> install_agent_hooks(
    const std::string& home, const std::string& engine_root,
    const std::optional<std::vector<std::string>>& ids);

// Removes the tool's entries from one settings file, except those whose command is in `keep`.
std::expected<PruneResult, std::string> prune_settings_file(const std::string& path,
                                                            const std::string& engine_root,
                                                            const std::vector<std::string>& keep);

// Prunes (keeping nothing) the settings files of the listed agents, or of all four.
std::vector<AgentRemoveResult> remove_agent_hooks(
    const std::string& home, const std::string& engine_root,
    const std::optional<std::vector<std::string>>& ids);

std::vector<AgentStatus> agent_hooks_status(const std::string& home,
                                            const std::string& engine_root);

// The pure half, for tests. Each edit returns whether it changed the document.

// Whether a hook command is the tool's: it contains the engine root (only an absolute engine root
// other than "/" counts, so users' own hooks are never taken for ours) or ends with one of the
// four hooks/<script> names.
bool is_tool_command(std::string_view command, std::string_view engine_root);
// Drops the tool's hook entries whose command is not in `keep`, then groups, events and a `hooks`
// object left empty.
bool prune_document(nlohmann::json& document, std::string_view engine_root,
                    const std::vector<std::string>& keep);
// Adds the agent's four registrations that are missing (after pruning stale copies of ours).
bool add_agent_hooks(nlohmann::json& document, const AgentInfo& agent,
                     std::string_view engine_root);
// How many of the agent's four commands the document registers (matchers not compared).
int count_registered(const nlohmann::json& document, const AgentInfo& agent,
                     std::string_view engine_root);
// Two-blank indentation, members in byte order, final line feed.
std::string settings_text(const nlohmann::json& document);

}  // namespace tarnwick
