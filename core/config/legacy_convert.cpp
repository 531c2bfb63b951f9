/*
 * Rewrites the JSON value of a legacy script configuration as TOML text, appending one line at a
 * time to a single string. convert_legacy_config writes the top-level keys in a fixed order,
 * reading them through string_list and string_member_or. Only then does it write the [ux],
 * [checkers.<name>] and [gate] tables, because in TOML every key after a table header belongs to
 * that table. toml_string, toml_array, toml_value and number_text give the value spellings.
 * Members of a wrong JSON type are skipped or replaced by defaults instead of being reported.
 */
#include "core/config/legacy_convert.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnwick {

namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;

// The strings among the elements of the array member `key`; nothing when the member is missing
// or not an array.
std::optional<Strings> string_list(const Json& object, const char* key) {
  auto it = object.find(key);
  // A missing member or one that is not an array gives nothing, unlike a present empty array,
  // which gives an empty list.
  if (it == object.end() || !it->is_array()) return std::nullopt;
  Strings out;
  for (const Json& element : *it) {
    // Non-string elements are dropped silently: ["src", 3, null] yields just {"src"}.
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

std::string string_member_or(const Json& object, const char* key, std::string_view fallback) {
  auto it = object.find(key);
  // The result is already a quoted TOML string; a member of another type counts as missing, so
  // astRules: 5 becomes the fallback "./rules/ast".
  if (it != object.end() && it->is_string()) return toml_string(it->get<std::string>());
  return toml_string(fallback);
}

// Shortest digits that read back as the same double, written out in plain decimal (no exponent);
// whole values carry no decimal point.
std::string number_text(double value) {
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return fmt::format("{}", value);
  std::string_view text(buffer, static_cast<size_t>(end - buffer));  // "-d.ddde+XX"
  std::string sign;
  if (text.starts_with('-')) {
    sign = "-";
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  // std::from_chars accepts a leading minus but not a plus, so the plus of a positive exponent is
  // stripped first.
  if (exp_text.starts_with('+')) exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // Worked cases: 1234.5 is "12345" with exponent 3, so point 4 gives "1234.5"; 100.0 is "1" with
  // exponent 2, so point 3 pads to "100"; 0.00125 is "125" with exponent -3, so point -2 gives
  // "0.00125".
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (point >= count) return sign + digits + std::string(static_cast<size_t>(point - count), '0');
  if (point <= 0) return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  return sign + digits.substr(0, static_cast<size_t>(point)) + "." +
         digits.substr(static_cast<size_t>(point));
}

// Only whole numbers of zero or more pass: 4 and 4.0 do, but 4.5, -1, infinity and strings do not.
// toml_value then writes 4.0 as "4", which is a TOML integer.
bool is_non_negative_whole(const Json& value) {
  if (value.is_number_unsigned()) return true;
  if (value.is_number_integer()) return value.get<int64_t>() >= 0;
  if (value.is_number_float()) {
    double d = value.get<double>();
    return std::isfinite(d) && d >= 0 && std::trunc(d) == d;
  }
  return false;
}

void append_line(std::string& out, std::string_view line) {
  out += line;
  out += '\n';
}

void append_ux(std::string& out, const Json& exported) {
  auto ux = exported.find("ux");
  if (ux == exported.end() || !ux->is_object() || ux->empty()) return;
  append_line(out, "");
  append_line(out, "[ux]");
  // Object members iterate in ascending byte order of their names.
  for (const auto& [name, value] : ux->items()) {
    // Only string settings are carried over; values of any other type are dropped.
    if (value.is_string()) append_line(out, name + " = " + toml_string(value.get<std::string>()));
  }
}

void append_checkers(std::string& out, const Json& exported) {
  auto checkers = exported.find("checkers");
  if (checkers == exported.end() || !checkers->is_object()) return;
  for (const auto& [name, value] : checkers->items()) {
    // A checker survives only as an object of options or as true; false, numbers, strings and null
    // are dropped. A true value writes the header alone, which is an empty table.
    if (!(value.is_object() || (value.is_boolean() && value.get<bool>()))) continue;
    append_line(out, "");
    append_line(out, fmt::format("[checkers.{}]", name));
    if (!value.is_object()) continue;
    for (const auto& [option, setting] : value.items()) {
      append_line(out, option + " = " + toml_value(setting));
    }
  }
}

Strings gate_list(const Json& exported, const char* key) {
  auto gate = exported.find("gate");
  if (gate != exported.end() && gate->is_object()) {
    // A present array is used as is, even when empty. A missing or malformed gate or list falls
    // back to critical and high for that key alone, so gate: {file: []} gives file = [] and staged
    // = ["critical", "high"].
    if (std::optional<Strings> list = string_list(*gate, key)) return *list;
  }
  return {"critical", "high"};
}

}  // namespace

std::string toml_array(const std::vector<std::string>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ", ";
    out += toml_string(list[i]);
  }
  return out + "]";
}

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  // Only backslash and double quote are escaped; every other byte is copied unchanged.
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string toml_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float:
      return number_text(value.get<double>());
    case Json::value_t::string:
      return toml_string(value.get<std::string>());
    case Json::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ", ";
        out += toml_value(value[i]);
      }
      return out + "]";
    }
    default:
      // null, objects (and anything else) are kept as their compact JSON text.
      return toml_string(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

std::expected<LegacyConversion, std::string> convert_legacy_config(const Json& exported) {
  if (!exported.is_object())
    return std::unexpected(std::string("legacy config export is not an object"));

  LegacyConversion result;
  std::string& out = result.toml;
  // Writes the key only when the export holds it as an array, so absent exts and skipDirs stay
  // absent and the loader's defaults apply.
  auto optional_array = [&](const char* key) {
    if (std::optional<Strings> list = string_list(exported, key)) {
      append_line(out, fmt::format("{} = {}", key, toml_array(*list)));
    }
  };

  // roots and baseline are always written, as [] when missing; the loader reads an empty roots
  // list as "src".
  append_line(out, "roots = " + toml_array(string_list(exported, "roots").value_or(Strings{})));
  optional_array("exts");
  optional_array("skipDirs");
  append_line(out,
              "baseline = " + toml_array(string_list(exported, "baseline").value_or(Strings{})));
  if (std::optional<Strings> stack = string_list(exported, "stack"); stack && !stack->empty()) {
    append_line(out, "stack = " + toml_array(*stack));
  }
  // Legacy rule entries were script references; they are reported, not converted.
  append_line(out, "rules = []");
  result.legacy_rules = string_list(exported, "rules").value_or(Strings{});
  append_line(out, "astRules = " + string_member_or(exported, "astRules", "./rules/ast"));
  append_line(
      out, "astDisable = " + toml_array(string_list(exported, "astDisable").value_or(Strings{})));
  append_line(
      out, "suppressions = " + string_member_or(exported, "suppressions", "./suppressions.json"));
  append_line(out, "fixtures = " + string_member_or(exported, "fixtures", "./fixtures"));
  if (auto it = exported.find("checkerConcurrency");
      it != exported.end() && is_non_negative_whole(*it)) {
    append_line(out, "checkerConcurrency = " + toml_value(*it));
  }
  // Tables come after every top-level key, because a key written after a header would belong to
  // that table.
  append_ux(out, exported);
  append_checkers(out, exported);
  // [gate] is always written with both lists, so the converted file never relies on the loader's
  // defaults for a missing gate table.
  append_line(out, "");
  append_line(out, "[gate]");
  append_line(out, "file = " + toml_array(gate_list(exported, "file")));
  append_line(out, "staged = " + toml_array(gate_list(exported, "staged")));
  return result;
}

}  // namespace tarnwick
