#include "core/config/raw_config.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <toml++/toml.h>
#include <algorithm>
#include <sstream>

namespace tarnwick {

namespace {

using Strings = std::vector<std::string>;

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "table";
    case toml::node_type::array:
      return "array";
    case toml::node_type::string:
      return "string";
    case toml::node_type::integer:
      return "integer";
    case toml::node_type::floating_point:
      return "float";
    case toml::node_type::boolean:
      return "boolean";
    case toml::node_type::date:
      return "date";
    case toml::node_type::time:
      return "time";
    case toml::node_type::date_time:
      return "date-time";
    case toml::node_type::none:
      break;
  }
  // Only a node of type none reaches here.
  return "nothing";
}

std::string at_line(const toml::source_region& where) {
  // A line of 0 carries no position, so the suffix is left out.
  return where.begin.line > 0 ? fmt::format(" (line {})", where.begin.line) : std::string();
}

std::string type_error(std::string_view key, std::string_view expected, const toml::node& found) {
  return fmt::format("`{}` must be {}, found {}{}", key, expected, type_name(found),
                     at_line(found.source()));
}

std::expected<Strings, std::string> read_strings(std::string_view key, const toml::node& node) {
  const toml::array* array = node.as_array();
  // A non-array fails as a whole: exts = ".ts" gives "`exts` must be an array of strings, found
  // string" plus the line.
  if (array == nullptr) return std::unexpected(type_error(key, "an array of strings", node));
  Strings out;
  out.reserve(array->size());
  for (size_t i = 0; i < array->size(); ++i) {
    const toml::node& element = *array->get(i);
    const toml::value<std::string>* text = element.as_string();
    if (text == nullptr) {
      // A single non-string element rejects the whole list, unlike the converter's skipping; the
      // key names the zero-based index, as in "exts[1]".
      return std::unexpected(type_error(fmt::format("{}[{}]", key, i), "a string", element));
    }
    out.push_back(text->get());
  }
  return out;
}

std::expected<std::string, std::string> read_string(std::string_view key, const toml::node& node) {
  const toml::value<std::string>* text = node.as_string();
  if (text == nullptr) return std::unexpected(type_error(key, "a string", node));
  return text->get();
}

template <typename T>
std::string print_node(const T& value) {
  std::ostringstream out;
  // This uses toml++'s stream output, so dates and times come out in their TOML spelling.
  out << value;
  return out.str();
}

// Checker tables are free-form; they are carried as JSON texts so checkers read them with the
// same typed reader as every other document. Dates and times become their TOML text.
nlohmann::json to_json(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: {
      nlohmann::json object = nlohmann::json::object();
      for (const auto& [key, value] : *node.as_table())
        object[std::string(key.str())] = to_json(value);
      return object;
    }
    case toml::node_type::array: {
      nlohmann::json array = nlohmann::json::array();
      for (const toml::node& element : *node.as_array()) array.push_back(to_json(element));
      return array;
    }
    case toml::node_type::string:
      return node.as_string()->get();
    case toml::node_type::integer:
      return node.as_integer()->get();
    case toml::node_type::floating_point:
      return node.as_floating_point()->get();
    case toml::node_type::boolean:
      return node.as_boolean()->get();
    case toml::node_type::date:
      return print_node(node.as_date()->get());
    case toml::node_type::time:
      return print_node(node.as_time()->get());
    case toml::node_type::date_time:
      return print_node(node.as_date_time()->get());
    case toml::node_type::none:
      break;
  }
  // A node of type none ends as JSON null.
  return nullptr;
}

UxSetting to_ux_setting(const toml::node& node) {
  if (const toml::value<bool>* flag = node.as_boolean()) return UxSetting::of_flag(flag->get());
  if (const toml::value<std::string>* text = node.as_string()) {
    return UxSetting::of_text(text->get());
  }
  // Numbers, arrays, tables and dates are kept as other instead of being rejected, so no [ux]
  // value fails the load.
  return UxSetting::of_other();
}

std::expected<RawGate, std::string> read_gate(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (table == nullptr) return std::unexpected(type_error("gate", "a table", node));

  // Unknown keys are listed in the order they appear in the file.
  std::vector<const toml::key*> unexpected;
  for (const auto& [key, value] : *table) {
    // Only file and staged are allowed; any other key fails the whole gate table.
    if (key.str() != "file" && key.str() != "staged") unexpected.push_back(&key);
  }
  if (!unexpected.empty()) {
    std::ranges::stable_sort(unexpected, [](const toml::key* a, const toml::key* b) {
      return a->source().begin < b->source().begin;
    });
    std::string names;
    for (const toml::key* key : unexpected) {
      if (!names.empty()) names += ", ";
      names += key->str();
    }
    return std::unexpected(
        fmt::format("unexpected keys in table: {}, available keys: file, staged", names));
  }

  RawGate gate;
  // An absent list stays empty, so a [gate] table with only file leaves the loader's
  // staged_severities empty; the defaults apply only when the whole table is missing.
  if (const toml::node* file = table->get("file")) {
    auto list = read_strings("gate.file", *file);
    if (!list) return std::unexpected(list.error());
    gate.file = std::move(*list);
  }
  if (const toml::node* staged = table->get("staged")) {
    auto list = read_strings("gate.staged", *staged);
    if (!list) return std::unexpected(list.error());
    gate.staged = std::move(*list);
  }
  return gate;
}

std::expected<uint32_t, std::string> read_concurrency(const toml::node& node) {
  constexpr std::string_view kExpected = "a whole number from 0 to 4294967295";
  // Only TOML integers pass: 3.0 is a float and fails with "found float".
  const toml::value<int64_t>* number = node.as_integer();
  if (number == nullptr) return std::unexpected(type_error("checkerConcurrency", kExpected, node));
  int64_t value = number->get();
  // The range is checked on the int64 before narrowing, so -1 fails with "found -1" and the line.
  if (value < 0 || value > int64_t{UINT32_MAX}) {
    return std::unexpected(fmt::format("`checkerConcurrency` must be {}, found {}{}", kExpected,
                                       value, at_line(node.source())));
  }
  return static_cast<uint32_t>(value);
}

// Reads the known keys of the document in declaration order; the first problem wins.
std::expected<RawConfig, std::string> read_document(const toml::table& doc) {
  RawConfig raw;
  // Returns whether the key was present, so callers can tell an absent key from an empty array; a
  // present key of the wrong type is an error.
  auto strings = [&doc](std::string_view key, Strings& target) -> std::expected<bool, std::string> {
    const toml::node* node = doc.get(key);
    if (node == nullptr) return false;
    auto list = read_strings(key, *node);
    if (!list) return std::unexpected(list.error());
    target = std::move(*list);
    return true;
  };
  // Wraps strings so that an absent key leaves target empty while a present empty array becomes an
  // engaged empty list.
  auto optional_strings = [&](std::string_view key,
                              std::optional<Strings>& target) -> std::expected<void, std::string> {
    Strings list;
    auto found = strings(key, list);
    if (!found) return std::unexpected(found.error());
    if (*found) target = std::move(list);
    return {};
  };
  // An absent key leaves target unset; a present non-string is an error.
  auto text = [&doc](std::string_view key,
                     std::optional<std::string>& target) -> std::expected<void, std::string> {
    const toml::node* node = doc.get(key);
    if (node == nullptr) return {};
    auto value = read_string(key, *node);
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
  };

  // Keys are read in this order and the first error returns, so with both a bad roots and a bad
  // gate only the roots message is shown.
  if (auto r = optional_strings("roots", raw.roots); !r) return std::unexpected(r.error());
  if (auto r = optional_strings("exts", raw.exts); !r) return std::unexpected(r.error());
  if (auto r = optional_strings("skipDirs", raw.skip_dirs); !r) return std::unexpected(r.error());
  if (auto r = strings("baseline", raw.baseline); !r) return std::unexpected(r.error());
  if (auto r = strings("stack", raw.stack); !r) return std::unexpected(r.error());
  if (auto r = strings("rules", raw.rules); !r) return std::unexpected(r.error());
  if (auto r = text("astRules", raw.ast_rules); !r) return std::unexpected(r.error());
  if (auto r = strings("astDisable", raw.ast_disable); !r) return std::unexpected(r.error());
  if (const toml::node* node = doc.get("checkers")) {
    const toml::table* table = node->as_table();
    if (table == nullptr) return std::unexpected(type_error("checkers", "a table", *node));
    for (const auto& [name, value] : *table)
      raw.checkers[std::string(name.str())] = to_json(value).dump();
  }
  if (const toml::node* node = doc.get("gate")) {
    auto gate = read_gate(*node);
    if (!gate) return std::unexpected(gate.error());
    raw.gate = std::move(*gate);
  }
  if (auto r = text("suppressions", raw.suppressions); !r) return std::unexpected(r.error());
  if (auto r = text("fixtures", raw.fixtures); !r) return std::unexpected(r.error());
  if (const toml::node* node = doc.get("checkerConcurrency")) {
    auto concurrency = read_concurrency(*node);
    if (!concurrency) return std::unexpected(concurrency.error());
    raw.checker_concurrency = *concurrency;
  }
  if (const toml::node* node = doc.get("ux")) {
    const toml::table* table = node->as_table();
    if (table == nullptr) return std::unexpected(type_error("ux", "a table", *node));
    for (const auto& [name, value] : *table) raw.ux[std::string(name.str())] = to_ux_setting(value);
  }
  return raw;
}

}  // namespace

std::expected<RawConfig, std::string> parse_raw_config(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The TOML library reports syntax errors by exception; they end here as values.
    const toml::source_position& at = error.source().begin;
    return std::unexpected(
        fmt::format("{} (line {}, column {})", error.description(), at.line, at.column));
  }
  // Syntax is checked in full before any key is read, so a syntax error always takes precedence
  // over a type error.
  return read_document(doc);
}

}  // namespace tarnwick
