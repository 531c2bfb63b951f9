#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

// Field reading shared by the incident log rows and the session files.
namespace tarnwick {

// Reads the string field `key` of a JSON object into `out`; a missing or null key leaves `out`
// untouched. False when the key holds anything other than a string or null.
bool take_text(const nlohmann::json& object, const char* key, std::optional<std::string>& out);

}  // namespace tarnwick
