#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/setup/stack_detect.h"

// The texts `init` writes and prints: the fresh configuration, the suppressions file, the
// dependency-cruiser rules, the list of convention sources for agents and the closing summary.
namespace tarnwick {

struct ProjectLayout {
  std::vector<std::string> roots;
  std::vector<std::string> exts;
  std::vector<std::string> skip_dirs;
  DetectedCheckers checkers;
};

// The configuration file of a project without one, from what detection found.
std::string fresh_config_text(const ProjectLayout& layout);

// An empty suppressions file (version 1).
std::string empty_suppressions_text();

// The universal dependency-cruiser rules (no cycles, no orphans), written as depcruise.cjs.
extern const std::string_view kDepcruiseRules;

// The files an agent should read to derive project-specific rule candidates: agent definitions,
// CLAUDE.md files, commands, editor rule files, knowledge documents and skills of the project in
// `dir`, as the text of convention-sources.json.
std::string convention_sources_text(const std::string& dir);

struct InitSummary {
  ProjectLayout layout;
  std::string settings_status;
  std::string hook_status;
  std::vector<std::pair<std::string, std::string>> agent_hooks;  // label, status
};

// From "\n--- tarnwick init summary ---\n" to the last of the next steps.
std::string summary_text(const InitSummary& summary);

}  // namespace tarnwick
