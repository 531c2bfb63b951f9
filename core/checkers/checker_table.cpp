/*
 * Reads one checker's configuration table, held as a parsed JSON document, by key. Every typed
 * getter goes through find, so a missing key, a JSON null and a value of the wrong kind all come
 * back as nothing.
 */
#include "core/checkers/checker_table.h"

namespace tarnwick {

namespace json = platform::json;

CheckerTable::CheckerTable(std::string_view json_text) : doc_(json_text) {}

std::optional<json::Value> CheckerTable::find(std::string_view key) const {
  std::optional<json::Value> value = doc_.root().find(key);
  // An explicit null counts as absent, so a key set to null falls back to its default just like an
  // unset key.
  if (!value || value->is_null()) return std::nullopt;
  return value;
}

std::optional<std::string> CheckerTable::string(std::string_view key) const {
  std::optional<json::Value> value = find(key);
  if (!value || value->kind() != json::Kind::string) return std::nullopt;
  auto text = value->as_string();
  if (!text) return std::nullopt;
  return *text;
}

std::optional<bool> CheckerTable::boolean(std::string_view key) const {
  std::optional<json::Value> value = find(key);
  if (!value || value->kind() != json::Kind::boolean) return std::nullopt;
  auto flag = value->as_bool();
  if (!flag) return std::nullopt;
  return *flag;
}

std::optional<uint64_t> CheckerTable::whole_number(std::string_view key) const {
  std::optional<json::Value> value = find(key);
  if (!value || value->kind() != json::Kind::number) return std::nullopt;
  auto number = value->as_u64();  // fails for fractions and negative numbers
  if (!number) return std::nullopt;
  return *number;
}

std::optional<std::vector<std::string>> CheckerTable::strings(std::string_view key) const {
  std::optional<json::Value> value = find(key);
  // Non-string elements are dropped without error, so ["a", 3, "b"] gives {"a", "b"}; an empty
  // array gives an empty list, not nothing.
  if (!value || value->kind() != json::Kind::array) return std::nullopt;
  std::vector<std::string> out;
  (void)value->for_each_element([&](const json::Value& item) -> json::Result {
    if (item.kind() == json::Kind::string) {
      if (auto text = item.as_string()) out.push_back(*text);
    }
    return {};
  });
  return out;
}

}  // namespace tarnwick
