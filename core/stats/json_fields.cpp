/*
 * Reads an optional string field from a parsed JSON object and rejects any other value type.
 */
#include "core/stats/json_fields.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

bool take_text(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace tarnwick
