/*
 * Checks a rule's required fields, its matchIn value and its pattern, compiling the pattern with
 * the JavaScript-style compiler. validate_rule throws the compiled matcher away, while
 * validate_and_compile stores it in the rule. Both go through check_rule, so they report the same
 * errors in the same order.
 */
#include "core/rules/validate.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "core/regex/js_pattern.h"

namespace tarnwick {

namespace {

std::expected<std::shared_ptr<const CompiledPattern>, std::string> check_rule(const Pattern& rule) {
  // The fields are checked in this order, so a rule lacking both id and pattern reports "id" with
  // id=?.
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
  // matchIn is checked before compiling, so a bad matchIn is reported even when the pattern would
  // fail too.
  if (rule.match_in && !parse_match_region(*rule.match_in)) {
    return std::unexpected(fmt::format(
        "tarnwick: rule has bad \"matchIn\" value \"{}\" (id={}): use \"code\", \"comments\" or "
        "\"anywhere\"",
        *rule.match_in, rule.id));
  }
  // Absent flags compile as an empty flag string.
  auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
  if (!compiled) return std::unexpected(fmt::format("tarnwick: bad regex: {}", compiled.error()));
  return std::make_shared<const CompiledPattern>(std::move(*compiled));
}

}  // namespace

std::optional<MatchRegion> parse_match_region(std::string_view text) {
  if (text == "anywhere") return MatchRegion::anywhere;
  if (text == "code") return MatchRegion::code;
  if (text == "comments") return MatchRegion::comments;
  return std::nullopt;
}

MatchRegion match_region(const Pattern& rule) {
  if (!rule.match_in) return MatchRegion::anywhere;
  return parse_match_region(*rule.match_in).value_or(MatchRegion::anywhere);
}

std::expected<void, std::string> validate_rule(const Pattern& rule) {
  auto checked = check_rule(rule);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

std::expected<void, std::string> validate_and_compile(Pattern& rule) {
  auto checked = check_rule(rule);
  if (!checked) return std::unexpected(checked.error());
  // On failure the function returns early and leaves `compiled` as it was.
  rule.compiled = std::move(*checked);
  return {};
}

}  // namespace tarnwick
