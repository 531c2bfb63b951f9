#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/ux_setting.h"

namespace tarnwick {

// The [gate] table: severity words gated per scope. A key missing from a present table means an
// empty list.
struct RawGate {
  std::vector<std::string> file;
  std::vector<std::string> staged;
};

// The configuration file exactly as written: nothing resolved, trimmed or de-duplicated. Absent
// keys whose default is applied while loading are empty optionals.
struct RawConfig {
  std::optional<std::vector<std::string>> roots;
  std::optional<std::vector<std::string>> exts;
  std::optional<std::vector<std::string>> skip_dirs;
  std::vector<std::string> baseline;  // built-in baseline pack names
  std::vector<std::string> stack;     // built-in stack pack names
  std::vector<std::string> rules;     // project rule-pack files
  std::optional<std::string> ast_rules;
  std::vector<std::string> ast_disable;
  std::map<std::string, std::string> checkers;  // free-form, one JSON text per checker name
  std::optional<RawGate> gate;
  std::optional<std::string> suppressions;
  std::optional<std::string> fixtures;
  std::optional<uint32_t> checker_concurrency;
  std::map<std::string, UxSetting> ux;  // module name -> setting
};

// Reads a TOML document into a RawConfig. Unknown top-level keys are ignored; a known key of the
// wrong type, a foreign key in [gate] or invalid TOML gives the reader's error text.
std::expected<RawConfig, std::string> parse_raw_config(std::string_view text);

}  // namespace tarnwick
