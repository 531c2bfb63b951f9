#include "core/rules/builtin_packs.h"

#include <gtest/gtest.h>

#include "core/regex/js_pattern.h"
#include "core/rules/validate.h"

namespace tarnwick {
namespace {

struct Counts {
  size_t packs = 0;
  size_t rules = 0;
};

Counts count(const PackMap& packs) {
  Counts c{packs.size(), 0};
  for (const auto& [name, rules] : packs) c.rules += rules.size();
  return c;
}

// Every built-in rule validates, its canary matches with the rule's flags and none of its
// negative canaries does.
void check_rule(const std::string& where, const Pattern& rule) {
  SCOPED_TRACE(where + " " + rule.id);
  auto valid = validate_rule(rule);
  ASSERT_TRUE(valid) << valid.error();
  auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
  ASSERT_TRUE(compiled);
  ASSERT_TRUE(rule.canary.has_value());
  EXPECT_TRUE(compiled->matches(*rule.canary)) << *rule.canary;
  for (const std::string& line : rule.negative_canary) {
    EXPECT_FALSE(compiled->matches(line)) << line;
  }
}

TEST(BuiltinPacks, EveryRuleValidatesAndMatchesItsCanaries) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  EXPECT_EQ(count(packs->stack).packs, 2u);
  EXPECT_EQ(count(packs->stack).rules, 6u);
  EXPECT_EQ(count(packs->baseline).packs, 14u);
  EXPECT_EQ(count(packs->baseline).rules, 20u);
  EXPECT_EQ(packs->ux.size(), 5u);
  size_t ux_rules = 0, ast_ids = 0;
  for (const auto& [name, module] : packs->ux) {
    ux_rules += module.regex.size();
    ast_ids += module.ast_ids.size();
  }
  EXPECT_EQ(ux_rules, 11u);
  EXPECT_EQ(ast_ids, 8u);

  for (const auto& [name, rules] : packs->stack) {
    for (const Pattern& rule : rules) check_rule("stack:" + name, rule);
  }
  for (const auto& [name, rules] : packs->baseline) {
    for (const Pattern& rule : rules) check_rule("baseline:" + name, rule);
  }
  for (const auto& [name, module] : packs->ux) {
    for (const Pattern& rule : module.regex) check_rule("ux:" + name, rule);
  }
}

TEST(BuiltinPacks, KeepsRuleOrderAndOptionalKeys) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  const auto& as_any = packs->baseline.at("as-any");
  ASSERT_EQ(as_any.size(), 5u);
  EXPECT_EQ(as_any[0].id, "as-any-cast");
  EXPECT_EQ(as_any[4].id, "record-string-any-generic");
  EXPECT_FALSE(as_any[0].flags);
  EXPECT_EQ(packs->baseline.at("no-stubs").at(0).flags, "i");
  const Pattern& hono = packs->stack.at("cloudflare").at(4);
  EXPECT_EQ(hono.id, "hono-env-direct-access");
  EXPECT_EQ(hono.include_globs.size(), 4u);
  EXPECT_EQ(hono.negative_canary.size(), 2u);
  EXPECT_EQ(packs->ux.at("feedback").regex.size(), 0u);
  EXPECT_EQ(packs->ux.at("taste").ast_ids.size(), 0u);
  EXPECT_EQ(packs->ux.at("a11y").default_severity, "high");
}

// Lines that belong to a neighbouring rule or sit outside the rule's reach.
TEST(BuiltinPacks, RulesStayOutOfEachOthersWay) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  auto rule = [&](const std::string& pack, const std::string& id) {
    for (const Pattern& p : packs->baseline.at(pack)) {
      if (p.id == id) return compile_js_pattern(p.pattern, p.flags.value_or(""));
    }
    return compile_js_pattern("(", "");
  };
  auto explicit_any = rule("as-any", "explicit-any-annotation");
  ASSERT_TRUE(explicit_any);
  EXPECT_FALSE(explicit_any->matches("const x = foo as any;"));
  EXPECT_FALSE(explicit_any->matches("  // let v: any = 1;"));
  auto px = rule("raw-hex", "raw-px-spacing");
  ASSERT_TRUE(px);
  EXPECT_TRUE(px->matches("style={{ padding: '24px' }}"));
  EXPECT_FALSE(px->matches("gap: 8px;"));
}

TEST(BuiltinPacks, AFailingDocumentIsAnInternalErrorNamingIt) {
  const EmbeddedPack broken[] = {
      {"baseline.json", "{}"}, {"stack.json", "{\"p\": 1}"}, {"ux.json", "{}"}};
  auto packs = read_builtin_packs(broken);
  ASSERT_FALSE(packs);
  EXPECT_EQ(packs.error(),
            "tarnwick: internal error: built-in stack.json is invalid: invalid type: integer `1`, "
            "expected a sequence at line 1 column 7");
  const EmbeddedPack missing[] = {{"baseline.json", "{}"}, {"stack.json", "{}"}};
  EXPECT_EQ(read_builtin_packs(missing).error(),
            "tarnwick: internal error: built-in ux.json is missing");
}

}  // namespace
}  // namespace tarnwick
