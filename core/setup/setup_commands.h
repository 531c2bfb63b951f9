#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/output.h"
#include "core/setup/skills.h"

// The project-setup commands' printing: what `install-hooks`, `agent-hooks` and `install-skills`
// say on standard output and standard error around the installers.
namespace tarnwick {

// The engine root as an absolute path (a relative TARNWICK_ENGINE_ROOT is taken from the current
// directory), so hook commands written into agents' settings work from any directory.
std::string absolute_engine_root();

// "tarnwick: pre-commit hook {status} ({path})" on `out`, status 0; a failure is the error
// message "io: ..." or "tool: ...".
std::expected<int, std::string> run_install_hooks(const std::string& project_root,
                                                  const platform::Writer& out);

enum class AgentHooksVerb { status, install, reinstall, remove };

// One sub-command of `agent-hooks`; always status 0.
int run_agent_hooks(AgentHooksVerb verb, const std::optional<std::vector<std::string>>& ids,
                    const std::string& home, const std::string& engine_root,
                    const platform::Writer& out, const platform::Writer& err);

// "tarnwick: skill {name} — {status}" per skill, or "tarnwick: no skills to install"; status 0. A
// copy failure is the error message.
std::expected<int, std::string> run_install_skills(const std::string& home,
                                                   const std::string& engine_root, SkillCopy mode,
                                                   const platform::Writer& out);

}  // namespace tarnwick
