#pragma once

#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/rules/builtin_packs.h"
#include "core/rules/pattern.h"

namespace tarnwick {

// One entry of the configuration's `ux` table, reduced to what module selection needs.
struct UxChoice {
  enum class Kind { flag, text, other };
  Kind kind = Kind::other;
  bool flag = false;  // when kind is flag
  std::string text;   // when kind is text
};

// The raw configuration values that choose the active rules, as written.
struct PackSelection {
  std::vector<std::string> baseline;     // built-in baseline pack names, in order (repeats allowed)
  std::vector<std::string> stack;        // built-in stack pack names
  std::vector<std::string> rules;        // project rule pack files, relative to config_dir
  std::map<std::string, UxChoice> ux;    // UX module name -> setting
  std::optional<std::string> ast_rules;  // project AST rule directory, relative to config_dir
  std::vector<std::string> ast_disable;
  std::string config_dir;
  std::string engine_root;
};

struct ResolvedPacks {
  std::vector<Pattern> rules;  // active regex rules, unique by id
  std::vector<std::string> ast_rule_dirs;
  std::set<std::string> disabled_ast_ids;
  std::set<std::string> ux_ast_ids;                      // every AST id of every UX module
  std::map<std::string, std::string> ux_ast_severities;  // AST ids of enabled UX modules
};

// Chooses the active rules and AST rule directories. The first failure ends resolution; its text
// is the configuration load's error ("tarnwick: unknown baseline pack ...", a validation message
// with its provenance such as "... (from project:p in /x/pack.json)", ...).
std::expected<ResolvedPacks, std::string> resolve_packs(const PackSelection& selection);

// The same against given built-in documents.
std::expected<ResolvedPacks, std::string> resolve_packs(const PackSelection& selection,
                                                        const BuiltinPacks& builtin);

// Keeps one rule per id: the first occurrence fixes the position, the last definition wins.
std::vector<Pattern> dedupe_rules(std::vector<Pattern> candidates);

}  // namespace tarnwick
