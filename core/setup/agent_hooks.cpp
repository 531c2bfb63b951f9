/*
 * Installs, removes and reports this tool's hook commands in the JSON settings files of the
 * supported agents, each found at a fixed path under a home directory. The agent table ties each
 * agent to the programs that reveal it (looked up with `which`), its settings file and its hook
 * specs (event, matcher, script). Every command is a script in the hooks directory of the engine
 * root. Installing reads the file, prunes stale commands of this tool while keeping the current
 * ones, and adds any that are missing under groups keyed by event and matcher. Only when something
 * changed is a .bak copy made and the file rewritten atomically. Removing prunes with an empty
 * keep list, and the status counts how many specs are registered.
 */
#include "core/setup/agent_hooks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/process.h"
#include "core/platform/text.h"

namespace tarnwick {
namespace {

using nlohmann::json;

// These names let is_tool_command recognise a command as this tool's when it ends in
// hooks/<script>, even under another installation root.
constexpr std::string_view kScripts[] = {"session-start.sh", "commit-hook.sh", "baseline-guard.sh",
                                         "edit-hook.sh"};

// Claude Code and Grok: shell tool "Bash", edit tools "Edit" and "Write".
constexpr HookSpec kClaudeHooks[] = {
    {"SessionStart", "", "session-start.sh"},
    {"PreToolUse", "Bash", "commit-hook.sh"},
    {"PreToolUse", "Bash|Edit|Write", "baseline-guard.sh"},
    {"PostToolUse", "Edit|Write", "edit-hook.sh"},
};
// Codex edits files through its apply_patch tool (newer versions also match it as Edit and Write);
// its shell tool reports "Bash".
constexpr HookSpec kCodexHooks[] = {
    {"SessionStart", "", "session-start.sh"},
    {"PreToolUse", "Bash", "commit-hook.sh"},
    {"PreToolUse", "Bash|Edit|Write|apply_patch", "baseline-guard.sh"},
    {"PostToolUse", "Edit|Write|apply_patch", "edit-hook.sh"},
};
// Gemini CLI has its own event names and tool names; its matchers are regular expressions.
constexpr HookSpec kGeminiHooks[] = {
    {"SessionStart", "", "session-start.sh"},
    {"BeforeTool", "run_shell_command", "commit-hook.sh"},
    {"BeforeTool", "run_shell_command|write_file|replace", "baseline-guard.sh"},
    {"AfterTool", "write_file|replace", "edit-hook.sh"},
};

constexpr std::string_view kClaudePrograms[] = {"claude", "cld", "cursor-agent"};
constexpr std::string_view kCodexPrograms[] = {"codex"};
constexpr std::string_view kGrokPrograms[] = {"grok"};
constexpr std::string_view kGeminiPrograms[] = {"gemini"};

// Settings paths are relative to the home directory. Two agents share one hook table but write to
// different files.
constexpr AgentInfo kAgents[] = {
    {"claude", "claude / cld / cursor-agent", kClaudePrograms, ".claude/settings.json",
     kClaudeHooks},
    {"codex", "codex", kCodexPrograms, ".codex/hooks.json", kCodexHooks},
    {"grok", "grok", kGrokPrograms, ".grok/hooks/tarnwick.json", kClaudeHooks},
    {"gemini", "gemini", kGeminiPrograms, ".gemini/settings.json", kGeminiHooks},
};

// These are the commands of the current root. As the keep list they stop pruning from removing
// what is about to be confirmed.
std::vector<std::string> agent_commands(const AgentInfo& agent, std::string_view engine_root) {
  std::vector<std::string> commands;
  for (const HookSpec& spec : agent.hooks) {
    commands.push_back(hook_command(engine_root, spec.script));
  }
  return commands;
}

// Only an object with a string "command" can be one of this tool's entries; anything else is
// always kept.
bool is_tool_entry(const json& entry, std::string_view engine_root) {
  if (!entry.is_object()) return false;
  auto command = entry.find("command");
  return command != entry.end() && command->is_string() &&
         is_tool_command(command->get_ref<const std::string&>(), engine_root);
}

// One `which` process is started per program name until one succeeds, so the first hit stops the
// search.
bool detected(const AgentInfo& agent) {
  return std::ranges::any_of(agent.programs, [](std::string_view program) {
    platform::ProcessRequest lookup;
    lookup.argv = {"which", std::string(program)};
    return platform::run_process(lookup).ok();
  });
}

std::string settings_path(const std::string& home, const AgentInfo& agent) {
  return platform::join_path(home, agent.settings_file);
}

// The agents named by `ids` in table order, or all of them.
std::vector<const AgentInfo*> chosen(const std::optional<std::vector<std::string>>& ids) {
  std::vector<const AgentInfo*> agents;
  for (const AgentInfo& agent : kAgents) {
    if (!ids || std::ranges::find(*ids, agent.id) != ids->end()) agents.push_back(&agent);
  }
  return agents;
}

// Invalid JSON gives a discarded value instead of throwing, which the callers test.
json parse_json(const std::string& text) { return json::parse(text, nullptr, false); }

// An exception while serialising becomes an error string, so no half-written file results; the
// write itself replaces the file atomically.
std::expected<void, std::string> write_document(const std::string& path, const json& document) {
  std::string text;
  try {
    text = settings_text(document);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("serialize {}: {}", path, e.what()));
  }
  if (auto written = platform::write_file_atomic(path, text); !written) {
    return std::unexpected(fmt::format("write {}: {}", path, written.error()));
  }
  return {};
}

std::expected<void, std::string> back_up(const std::string& path) {
  // The backup sits beside the file as <path>.bak.
  const std::string backup = path + ".bak";
  if (auto copied = platform::copy_file(path, backup); !copied) {
    return std::unexpected(fmt::format("copy {} -> {}: {}", path, backup, copied.error()));
  }
  return {};
}

std::expected<AgentInstallResult, std::string> install_one(const AgentInfo& agent,
                                                           const std::string& home,
                                                           const std::string& engine_root) {
  const std::string path = settings_path(home, agent);
  AgentInstallResult result{std::string(agent.id), std::string(agent.label), "", path};
  // Only a regular file counts as existing; otherwise the document starts as an empty object.
  const bool existed = platform::is_regular_file(path);
  json document = json::object();
  if (existed) {
    std::expected<std::string, std::string> text = platform::read_file(path);
    if (!text) return std::unexpected(fmt::format("read {}: {}", path, text.error()));
    document = parse_json(*text);
    if (document.is_discarded()) {
      // An invalid file is reported by status rather than as an error, and it is left untouched.
      result.status = "invalid-json";
      return result;
    }
    // Valid JSON that is not an object is replaced by an empty object, so its content survives
    // only in the .bak copy.
    if (!document.is_object()) document = json::object();
  }
  // Stale copies of our hooks (another installation directory) go; the current ones stay.
  bool changed = prune_document(document, engine_root, agent_commands(agent, engine_root));
  // The add comes first in the expression so it runs even when pruning already changed the
  // document.
  changed = add_agent_hooks(document, agent, engine_root) || changed;
  // When nothing changed, the file is not rewritten and no backup is made.
  if (!changed) {
    result.status = "already-present";
    return result;
  }
  // The parent directories are created because a settings file can sit in a directory that does
  // not exist yet.
  if (std::optional<std::string> parent = platform::parent_path(path)) {
    if (auto made = platform::make_dirs(*parent); !made) {
      return std::unexpected(fmt::format("mkdir {}: {}", *parent, made.error()));
    }
  }
  // A new file has nothing to back up.
  if (existed) {
    if (auto saved = back_up(path); !saved) return std::unexpected(saved.error());
  }
  if (auto written = write_document(path, document); !written) {
    return std::unexpected(written.error());
  }
  result.status = existed ? "merged" : "created";
  return result;
}

AgentStatus status_of(const AgentInfo& agent, const std::string& home,
                      const std::string& engine_root) {
  // The agent is detected by running `which` even when it has no settings file.
  AgentStatus status{std::string(agent.id), std::string(agent.label), "not-installed",
                     settings_path(home, agent), detected(agent)};
  if (!platform::is_regular_file(status.path)) return status;
  std::expected<std::string, std::string> text = platform::read_file(status.path);
  // An unreadable file is reported as not installed rather than as an error.
  if (!text) return status;
  const json document = parse_json(*text);
  if (document.is_discarded()) {
    status.status = "invalid-json";
    return status;
  }
  const int present = count_registered(document, agent, engine_root);
  // A count equal to the number of specs means installed, a smaller nonzero count means partial,
  // and zero leaves not-installed.
  if (present == static_cast<int>(agent.hooks.size())) {
    status.status = "installed";
  } else if (present > 0) {
    status.status = "partial";
  }
  return status;
}

}  // namespace

std::span<const AgentInfo> agent_table() { return kAgents; }

// An unknown id gives a null pointer.
const AgentInfo* find_agent(std::string_view id) {
  for (const AgentInfo& agent : kAgents) {
    if (agent.id == id) return &agent;
  }
  return nullptr;
}

std::string hook_command(std::string_view engine_root, std::string_view script) {
  // A command is the script's path inside the hooks directory under the engine root.
  return platform::join_path(platform::join_path(engine_root, "hooks"), script);
}

// A command is ours if it contains the absolute root, or if it ends in hooks/<one of the scripts>.
// The suffix test catches copies installed from another directory, which is how stale entries are
// found.
bool is_tool_command(std::string_view command, std::string_view engine_root) {
  // A relative engine root (or "/") would be found inside nearly every command, and users' own
  // hooks must never be taken for ours.
  if (engine_root.starts_with('/') && engine_root != "/" &&
      command.find(engine_root) != std::string_view::npos) {
    return true;
  }
  return std::ranges::any_of(kScripts, [command](std::string_view script) {
    return command.ends_with(fmt::format("hooks/{}", script));
  });
}

bool prune_document(json& document, std::string_view engine_root,
                    const std::vector<std::string>& keep) {
  if (!document.is_object()) return false;
  auto hooks = document.find("hooks");
  if (hooks == document.end() || !hooks->is_object()) return false;
  bool changed = false;
  // An entry is dropped only when it is ours and its command is not in the keep list.
  const auto dropped = [&](const json& entry) {
    if (!is_tool_entry(entry, engine_root)) return false;
    return std::ranges::find(keep, entry["command"].get_ref<const std::string&>()) == keep.end();
  };
  std::vector<std::string> emptied;
  for (auto& [event, groups] : hooks->items()) {
    // A non-array value under an event is left as it is.
    if (!groups.is_array()) continue;
    json rebuilt = json::array();
    for (json& group : groups) {
      auto entries = group.is_object() ? group.find("hooks") : group.end();
      // A group with no "hooks" array is kept unchanged.
      if (!group.is_object() || entries == group.end() || !entries->is_array()) {
        rebuilt.push_back(std::move(group));
        continue;
      }
      json remaining = json::array();
      for (json& entry : *entries) {
        if (!dropped(entry)) remaining.push_back(std::move(entry));
      }
      // Kept entries were moved out of the original array, leaving null values behind, so the
      // array is reassigned even when nothing was dropped.
      if (remaining.size() == entries->size()) {
        *entries = std::move(remaining);
        rebuilt.push_back(std::move(group));
        continue;
      }
      changed = true;
      // A group whose every entry was dropped is removed entirely.
      if (!remaining.empty()) {
        *entries = std::move(remaining);
        rebuilt.push_back(std::move(group));
      }
    }
    // Events are erased after the loop, because erasing during items() iteration would invalidate
    // it. An event whose array was already empty is also erased and counts as a change.
    if (rebuilt.empty()) emptied.push_back(event);
    groups = std::move(rebuilt);
  }
  for (const std::string& event : emptied) {
    hooks->erase(event);
    changed = true;
  }
  // An empty "hooks" object is removed as well, which is also a change even if it was empty from
  // the start.
  if (hooks->empty()) {
    document.erase("hooks");
    changed = true;
  }
  return changed;
}

bool add_agent_hooks(json& document, const AgentInfo& agent, std::string_view engine_root) {
  bool changed = false;
  for (const HookSpec& spec : agent.hooks) {
    // operator[] turns a null document into an object. The caller in this file always passes an
    // object.
    json& hooks = document["hooks"];
    if (hooks.is_null()) hooks = json::object();
    // A "hooks" value, or an event value, of the wrong type makes the spec be skipped, and the
    // user's value is kept.
    if (!hooks.is_object()) continue;
    json& groups = hooks[std::string(spec.event)];
    if (groups.is_null()) groups = json::array();
    if (!groups.is_array()) continue;
    // Groups are matched by their exact matcher string, so the same event with a different matcher
    // gets its own group.
    auto group = std::find_if(groups.begin(), groups.end(), [&spec](const json& g) {
      if (!g.is_object()) return false;
      auto matcher = g.find("matcher");
      return matcher != g.end() && matcher->is_string() &&
             matcher->get_ref<const std::string&>() == spec.matcher;
    });
    if (group == groups.end()) {
      groups.push_back({{"matcher", spec.matcher}, {"hooks", json::array()}});
      // The iterator is taken after push_back, because the push can invalidate iterators into the
      // array.
      group = std::prev(groups.end());
    }
    json& entries = (*group)["hooks"];
    if (!entries.is_array()) entries = json::array();
    const std::string command = hook_command(engine_root, spec.script);
    // Presence is exact string equality of the command; a missing or non-string "command" is null
    // and never equal.
    const bool present = std::any_of(entries.begin(), entries.end(), [&command](const json& entry) {
      return entry.is_object() && entry.value("command", json()) == command;
    });
    if (present) continue;
    // Only a missing command is appended, so running install twice adds nothing the second time.
    entries.push_back({{"type", "command"}, {"command", command}});
    changed = true;
  }
  return changed;
}

int count_registered(const json& document, const AgentInfo& agent, std::string_view engine_root) {
  if (!document.is_object()) return 0;
  auto hooks = document.find("hooks");
  if (hooks == document.end() || !hooks->is_object()) return 0;
  int present = 0;
  for (const HookSpec& spec : agent.hooks) {
    // A spec counts when any group of its event holds its command, whatever that group's matcher.
    auto groups = hooks->find(std::string(spec.event));
    if (groups == hooks->end() || !groups->is_array()) continue;
    const std::string command = hook_command(engine_root, spec.script);
    const bool found = std::any_of(groups->begin(), groups->end(), [&command](const json& group) {
      if (!group.is_object()) return false;
      auto entries = group.find("hooks");
      return entries != group.end() && entries->is_array() &&
             std::any_of(entries->begin(), entries->end(), [&command](const json& entry) {
               return entry.is_object() && entry.value("command", json()) == command;
             });
    });
    if (found) ++present;
  }
  return present;
}

std::string settings_text(const json& document) {
  // The file is written with a two-space indent and a final newline, and non-ASCII characters are
  // kept unescaped.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::vector<const AgentInfo*> detect_agents() {
  std::vector<const AgentInfo*> agents;
  for (const AgentInfo& agent : kAgents) {
    if (detected(agent)) agents.push_back(&agent);
  }
  return agents;
}

std::vector<AgentInstallResult> install_agent_hooks(
    const std::string& home, const std::string& engine_root,
    const std::optional<std::vector<std::string>>& ids) {
  std::vector<AgentInstallResult> results;
  // Named agents are installed whether or not they are detected; without names, only detected
  // agents are.
  for (const AgentInfo* agent : ids ? chosen(ids) : detect_agents()) {
    // An agent whose file cannot be read or written is left out, without a message.
    if (auto result = install_one(*agent, home, engine_root)) results.push_back(std::move(*result));
  }
  return results;
}

std::expected<PruneResult, std::string> prune_settings_file(const std::string& path,
                                                            const std::string& engine_root,
                                                            const std::vector<std::string>& keep) {
  if (!platform::is_regular_file(path)) return PruneResult{path, "not-found"};
  std::expected<std::string, std::string> text = platform::read_file(path);
  if (!text) return std::unexpected(fmt::format("read {}: {}", path, text.error()));
  json document = parse_json(*text);
  if (document.is_discarded()) return PruneResult{path, "invalid-json"};
  // A document with nothing to prune is neither backed up nor rewritten.
  if (!prune_document(document, engine_root, keep)) return PruneResult{path, "not-present"};
  if (auto saved = back_up(path); !saved) return std::unexpected(saved.error());
  if (auto written = write_document(path, document); !written) {
    return std::unexpected(written.error());
  }
  return PruneResult{path, "removed"};
}

std::vector<AgentRemoveResult> remove_agent_hooks(
    const std::string& home, const std::string& engine_root,
    const std::optional<std::vector<std::string>>& ids) {
  std::vector<AgentRemoveResult> results;
  // Without ids every agent in the table is tried, not only detected ones. The empty keep list
  // drops every command recognised as ours, the current root's included.
  for (const AgentInfo* agent : chosen(ids)) {
    auto pruned = prune_settings_file(settings_path(home, *agent), engine_root, {});
    // An agent whose file fails to read, back up or write is left out of the results.
    if (!pruned) continue;
    results.push_back({std::string(agent->id), std::string(agent->label), std::move(pruned->status),
                       std::move(pruned->path)});
  }
  return results;
}

std::vector<AgentStatus> agent_hooks_status(const std::string& home,
                                            const std::string& engine_root) {
  std::vector<AgentStatus> statuses;
  // Every agent in the table is reported, and each report runs `which`.
  for (const AgentInfo& agent : kAgents) statuses.push_back(status_of(agent, home, engine_root));
  return statuses;
}

}  // namespace tarnwick
