#pragma once

#include <string>
#include <utility>

namespace tarnwick {

// The value of one entry of the [ux] table, reduced to what module selection needs:
// `true` switches the module on at its default severity, a text names the severity, and
// `false` or a value of any other type leaves the module off.
struct UxSetting {
  enum class Kind { flag, text, other };
  Kind kind = Kind::other;
  bool flag = false;  // the value when kind is flag
  std::string text;   // the value when kind is text

  static UxSetting of_flag(bool value) { return {Kind::flag, value, {}}; }
  static UxSetting of_text(std::string value) { return {Kind::text, false, std::move(value)}; }
  static UxSetting of_other() { return {}; }

  bool operator==(const UxSetting&) const = default;
};

}  // namespace tarnwick
