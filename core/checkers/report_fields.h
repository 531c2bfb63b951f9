#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

// Members of the JSON objects that outside tools print, read leniently: a member of another type
// counts as absent.
namespace tarnwick {

// The string member `key`, or null.
inline const std::string* string_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// A whole number of zero or more that fits a line or column number.
inline std::optional<uint32_t> position_field(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(it->get<uint64_t>());
}

}  // namespace tarnwick
