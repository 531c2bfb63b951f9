#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/config/ux_setting.h"
#include "core/rules/pattern.h"

namespace tarnwick {

// The loaded configuration every command works from; built once, passed by const reference.
struct LoadedConfig {
  std::string project_root;
  std::string config_dir;
  std::vector<std::string> root_paths;  // roots joined to the project root, normalised
  std::vector<std::string> root_texts;  // roots as written ("src" when absent or empty)
  std::vector<Pattern> rules;           // active regex rules, unique by id
  std::vector<std::string> ast_rule_dirs;
  std::string baseline_path;
  std::string suppressions_path;
  std::vector<std::string> fixtures_dirs;
  std::set<std::string> extensions;
  std::set<std::string> skip_dirs;
  std::set<std::string> disabled_ast_ids;
  std::set<std::string> file_severities;
  std::set<std::string> staged_severities;
  std::set<std::string> ux_ast_ids;                      // every AST id of every UX module
  std::map<std::string, std::string> ux_ast_severities;  // AST ids of enabled UX modules
  // The free-form [checkers.<name>] tables, each as a JSON text; checkers read them through
  // CheckerTable (core/checkers/checker_table.h).
  std::map<std::string, std::string> checker_tables;
  uint32_t checker_concurrency = 3;
  std::map<std::string, UxSetting> ux;  // the [ux] table as written, by module name
};

}  // namespace tarnwick
