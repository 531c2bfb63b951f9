#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/defects/defect_log.h"

// The twice-found rule law: a defect class found at two different places needs an AST rule and a
// valid and an invalid fixture before the check passes.
namespace tarnwick {

// What makes two findings different: the fingerprint, else "{file}:{line}".
std::string finding_key(const DefectRecord& record);

// The classes found at two or more places that lack their rule file ("{class}.yml" in one of
// `ast_rule_dirs`) or a fixture ("fixtures/{class}.invalid.ts[x]" and
// "fixtures/{class}.valid.ts[x]" under `config_dir`), in byte order. A missing log is clean; an
// unreadable log or a bad line is an error.
std::expected<std::vector<std::string>, std::string> harvest_check(
    const std::string& config_dir, const std::vector<std::string>& ast_rule_dirs);
std::expected<std::vector<std::string>, std::string> harvest_check(const LoadedConfig& config);

// "RULE_REQUIRED: {class} found twice; add AST rule plus valid/invalid fixtures".
std::string rule_required_line(std::string_view class_name);

}  // namespace tarnwick
