#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/json_reader.h"

namespace tarnwick {

// One checker's table of the configuration, read by key. Tables are free-form: a checker reads
// the keys it knows, and a key holding a value of another type counts as absent.
class CheckerTable {
 public:
  // `json_text` is the table as the configuration carries it (an empty text: no table).
  explicit CheckerTable(std::string_view json_text);

  std::optional<platform::json::Value> find(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  // A whole number of zero or more.
  std::optional<uint64_t> whole_number(std::string_view key) const;
  // The string elements of an array, in order (other elements skipped).
  std::optional<std::vector<std::string>> strings(std::string_view key) const;

 private:
  platform::json::Document doc_;
};

}  // namespace tarnwick
