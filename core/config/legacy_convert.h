#pragma once

#include <nlohmann/json_fwd.hpp>

#include <expected>
#include <string>
#include <vector>

namespace tarnwick {

struct LegacyConversion {
  std::string toml;                       // the equivalent configuration file text
  std::vector<std::string> legacy_rules;  // the export's `rules` strings, not carried over
};

// Converts the default export of a legacy JavaScript configuration (evaluated to JSON) into the
// TOML configuration layout. Fails only when the export is not an object
// ("legacy config export is not an object"); members of unexpected types are dropped.
std::expected<LegacyConversion, std::string> convert_legacy_config(const nlohmann::json& exported);

// The TOML spelling of a JSON value as the converter writes it (exposed for its tests).
std::string toml_string(std::string_view text);
std::string toml_value(const nlohmann::json& value);
// "[", the TOML strings of the elements joined by ", ", "]".
std::string toml_array(const std::vector<std::string>& list);

}  // namespace tarnwick
