#include "core/rules/validate.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "core/regex/js_pattern.h"

namespace tarnwick {

namespace {

std::expected<std::shared_ptr<const CompiledPattern>, std::string> check_rule(const Pattern& rule) {
  const std::pair<std::string_view, const std::string*> required[] = {
      {"id", &rule.id},
      {"severity", &rule.severity},
      {"pattern", &rule.pattern},
      {"resolution", &rule.resolution},
  };
  for (const auto& [key, value] : required) {
    if (value->empty()) {
      return std::unexpected(fmt::format("tarnwick: rule missing \"{}\" (id={})", key,
                                         rule.id.empty() ? "?" : rule.id));
    }
  }
  auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
  if (!compiled) return std::unexpected(fmt::format("tarnwick: bad regex: {}", compiled.error()));
  return std::make_shared<const CompiledPattern>(std::move(*compiled));
}

}  // namespace

std::expected<void, std::string> validate_rule(const Pattern& rule) {
  auto checked = check_rule(rule);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

std::expected<void, std::string> validate_and_compile(Pattern& rule) {
  auto checked = check_rule(rule);
  if (!checked) return std::unexpected(checked.error());
  rule.compiled = std::move(*checked);
  return {};
}

}  // namespace tarnwick
