/*
 * Prints what the setup installers did. run_install_hooks, run_agent_hooks and run_install_skills
 * each call their installer and then write one line per result on `out`; agent settings that are
 * not valid JSON are reported on `err`. absolute_engine_root gives these installers an absolute
 * engine root. Only the hook and skill commands can fail, returning the error text. The
 * agent-hooks commands report every outcome as a line and return 0.
 */
#include "core/setup/setup_commands.h"

#include <fmt/format.h>

#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/rules/engine_root.h"
#include "core/setup/agent_hooks.h"
#include "core/setup/git_hook.h"

namespace tarnwick {
namespace {

// Maps a status string to the symbol in the status table; any status not listed gets ✗.
std::string_view mark(std::string_view status) {
  if (status == "installed") return "✓";
  if (status == "partial") return "~";
  if (status == "invalid-json") return "!";
  return "✗";
}

void print_status(const std::string& home, const std::string& engine_root,
                  const platform::Writer& out) {
  for (const AgentStatus& s : agent_hooks_status(home, engine_root)) {
    // Label and status are padded to fixed widths (28 and 13) so the columns line up across
    // agents, and the variable-length path comes last.
    out.write_line(fmt::format("  {}  {:<28}  {:<13}  ({})  {}", mark(s.status), s.label, s.status,
                               s.detected ? "detected" : "not detected", s.path));
  }
}

void print_install(const std::optional<std::vector<std::string>>& ids, const std::string& home,
                   const std::string& engine_root, const platform::Writer& out,
                   const platform::Writer& err) {
  std::vector<AgentInstallResult> results = install_agent_hooks(home, engine_root, ids);
  // An empty result gets a single hint line instead of per-agent lines.
  if (results.empty()) {
    out.write_line(
        "tarnwick: no agent CLIs detected — pass --agent <id> to install for a specific agent");
    return;
  }
  for (const AgentInstallResult& r : results) {
    // An agent whose settings are not valid JSON is reported on `err`; every other status goes to
    // `out`.
    if (r.status == "invalid-json") {
      err.write_line(fmt::format("tarnwick: agent-hooks {} — {} is not valid JSON, left untouched",
                                 r.label, r.path));
    } else {
      out.write_line(fmt::format("tarnwick: agent-hooks {} — {} ({})", r.label, r.status, r.path));
    }
  }
}

}  // namespace

std::string absolute_engine_root() {
  std::string root = engine_root();
  // A root starting with '/' is already absolute. If the current directory cannot be read, the
  // relative root is returned as it is rather than failing.
  if (root.starts_with('/')) return root;
  std::expected<std::string, std::string> cwd = platform::current_dir();
  if (!cwd) return root;
  return platform::join_normalized(*cwd, root);
}

std::expected<int, std::string> run_install_hooks(const std::string& project_root,
                                                  const platform::Writer& out) {
  std::expected<HookInstall, HookFailure> installed = install_pre_commit_hook(project_root);
  // describe turns the hook failure into the message the caller prints.
  if (!installed) return std::unexpected(describe(installed.error()));
  out.write_line(
      fmt::format("tarnwick: pre-commit hook {} ({})", installed->status, installed->path));
  return 0;
}

int run_agent_hooks(AgentHooksVerb verb, const std::optional<std::vector<std::string>>& ids,
                    const std::string& home, const std::string& engine_root,
                    const platform::Writer& out, const platform::Writer& err) {
  switch (verb) {
    case AgentHooksVerb::status:
      print_status(home, engine_root, out);
      break;
    case AgentHooksVerb::install:
      print_install(ids, home, engine_root, out, err);
      break;
    case AgentHooksVerb::reinstall:
      // Reinstall removes first and then installs. Only agents actually removed are announced, so
      // other removal outcomes stay silent here.
      for (const AgentRemoveResult& r : remove_agent_hooks(home, engine_root, ids)) {
        if (r.status != "removed") continue;
        out.write_line(fmt::format("tarnwick: agent-hooks {} — removed (reinstalling)", r.label));
      }
      print_install(ids, home, engine_root, out, err);
      break;
    case AgentHooksVerb::remove:
      // Unlike reinstall, remove prints every outcome together with its path.
      for (const AgentRemoveResult& r : remove_agent_hooks(home, engine_root, ids)) {
        out.write_line(
            fmt::format("tarnwick: agent-hooks {} — {} ({})", r.label, r.status, r.path));
      }
      break;
  }
  return 0;
}

std::expected<int, std::string> run_install_skills(const std::string& home,
                                                   const std::string& engine_root, SkillCopy mode,
                                                   const platform::Writer& out) {
  std::expected<std::vector<SkillResult>, std::string> results =
      copy_skills(skills_source_dir(engine_root), skills_dest_dir(home), mode);
  // A copy failure is returned with the prefix "io: ".
  if (!results) return std::unexpected(fmt::format("io: {}", results.error()));
  // copy_skills returns an empty list both when the source directory does not exist and when it
  // holds no skill directories.
  if (results->empty()) {
    out.write_line("tarnwick: no skills to install");
    return 0;
  }
  for (const SkillResult& r : *results) {
    out.write_line(fmt::format("tarnwick: skill {} — {}", r.name, r.status));
  }
  return 0;
}

}  // namespace tarnwick
