/*
 * Checks the rule packs shipped with the tool. read_builtin_packs reads them into stack and
 * baseline maps from pack name to rules, plus a ux map of modules that carry regex rules, AST rule
 * ids and a default severity. Each rule must validate, match its canary and none of its negative
 * canaries. The canary must also match inside the region named by match_region, which
 * matches_in_region tries by lexing comments as in a .tsx file and taking a region view. Further
 * tests fix shipped counts, regions of named rules, look-alike lines, one rule's globs, pack order
 * and optional keys, and the error text for a broken or absent embedded document.
 */
#include "core/rules/builtin_packs.h"

#include <gtest/gtest.h>

#include <map>

#include "core/regex/glob.h"
#include "core/regex/js_pattern.h"
#include "core/rules/validate.h"
#include "core/scan/comment_lexer.h"

namespace tarnwick {
namespace {

// Number of packs in one map and the rules summed over them, used to pin the shipped sizes.
struct Counts {
  size_t packs = 0;
  size_t rules = 0;
};

Counts count(const PackMap& packs) {
  Counts c{packs.size(), 0};
  for (const auto& [name, rules] : packs) c.rules += rules.size();
  return c;
}

// Whether the rule matches `line` as the only line of a .tsx file, in the region it asks for.
bool matches_in_region(const CompiledPattern& compiled, const Pattern& rule,
                       const std::string& line) {
  std::vector<ByteSpan> comments;
  // Comments are found with the script_jsx syntax, matching the .tsx file the helper assumes.
  find_comments(line, CommentSyntax::script_jsx, comments);
  std::string buffer;
  // An empty view means no part of the line lies in the rule's region, which counts as no match.
  // The buffer is declared in this scope because the view may refer to text built into it.
  auto view = region_view(line, 0, comments, match_region(rule), buffer);
  return view && compiled.matches(*view);
}

// A rule seen twice under the same id keeps the last one. The pointers are valid only while packs
// lives.
std::map<std::string, const Pattern*> rules_by_id(const BuiltinPacks& packs) {
  std::map<std::string, const Pattern*> by_id;
  for (const auto* doc : {&packs.stack, &packs.baseline}) {
    for (const auto& [name, rules] : *doc) {
      for (const Pattern& rule : rules) by_id[rule.id] = &rule;
    }
  }
  for (const auto& [name, module] : packs.ux) {
    for (const Pattern& rule : module.regex) by_id[rule.id] = &rule;
  }
  return by_id;
}

// Every built-in rule validates, its canary matches with the rule's flags and none of its
// negative canaries does; the canary also matches where the rule's `matchIn` looks.
void check_rule(const std::string& where, const Pattern& rule) {
  // Labels every failure below with the pack and rule id.
  SCOPED_TRACE(where + " " + rule.id);
  auto valid = validate_rule(rule);
  ASSERT_TRUE(valid) << valid.error();
  // Missing flags compile as no flags.
  auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
  ASSERT_TRUE(compiled);
  // ASSERT, since the canary is dereferenced on the next lines.
  ASSERT_TRUE(rule.canary.has_value());
  EXPECT_TRUE(compiled->matches(*rule.canary)) << *rule.canary;
  // A canary that matches only outside the rule's region, such as in a comment for a code rule,
  // fails here.
  EXPECT_TRUE(matches_in_region(*compiled, rule, *rule.canary)) << *rule.canary;
  for (const std::string& line : rule.negative_canary) {
    // Negative canaries are tried against the pattern alone, without any region.
    EXPECT_FALSE(compiled->matches(line)) << line;
  }
}

TEST(BuiltinPacks, EveryRuleValidatesAndMatchesItsCanaries) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  // Pinned totals: 2 stack packs with 6 rules, 14 baseline packs with 20 rules, and 5 ux modules
  // with 11 regex rules and 8 AST ids. Adding or removing a shipped rule must update them.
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

// Each built-in rule looks where its findings live: casts, bindings, calls and colours in code,
// narration, markers and suppression directives in comments.
TEST(BuiltinPacks, RulesMatchInTheRegionThatFitsThem) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  auto by_id = rules_by_id(*packs);
  const std::pair<const char*, MatchRegion> expected[] = {
      {"as-any-cast", MatchRegion::code},
      {"explicit-any-annotation", MatchRegion::code},
      {"eval-dynamic-code", MatchRegion::code},
      {"kv-binding-usage", MatchRegion::code},
      {"raw-hex-color", MatchRegion::code},
      {"raw-rgb-color", MatchRegion::code},
      {"console-log-debug", MatchRegion::code},
      {"ux-emoji-in-ui", MatchRegion::code},
      {"narrated-comment", MatchRegion::comments},
      {"todo-fixme-hack-marker", MatchRegion::comments},
      {"ts-suppress-added", MatchRegion::comments},
      // A live key pasted into a comment is leaked all the same.
      {"live-secret-literal", MatchRegion::anywhere},
      {"no-stubs-placeholder", MatchRegion::anywhere},
  };
  for (const auto& [id, region] : expected) {
    ASSERT_TRUE(by_id.contains(id)) << id;
    // by_id[id] is safe here because the ASSERT above has shown the id is present.
    EXPECT_EQ(match_region(*by_id[id]), region) << id;
  }
  // Rules written for test files must be allowed to read them.
  EXPECT_EQ(by_id["disabled-focused-test"]->scan_test_files, true);
  // Both rules must stay enabled for test files.
  EXPECT_EQ(by_id["hono-env-direct-access"]->scan_test_files, true);
}

// Shapes that read as findings on real code and are not: each line stays silent in its region.
TEST(BuiltinPacks, LookAlikesOfRealCodeStaySilent) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  auto by_id = rules_by_id(*packs);
  struct Case {
    const char* rule;
    const char* line;
    bool hit;
  };
  // Silence may come either from the pattern or from the line lying outside the rule's region. For
  // example, a comment line cannot hit a code-region rule.
  const Case cases[] = {
      {"eval-dynamic-code", "/** Runs user formulas without eval(): a table dispatches them. */",
       false},
      {"eval-dynamic-code", "const f = new Function('s', 'return import(s)');", true},
      {"kv-binding-usage", "// KVNamespace bindings are not used here", false},
      {"raw-hex-color", "// see #6050 for the background", false},
      {"raw-hex-color", "const docs = 'https://example.com/docs#deadbeef';", false},
      {"raw-hex-color", "it('infers the type (#7842)', () => {});", false},
      {"raw-hex-color", "<meta name=\"theme-color\" content=\"#2f2f2f\" />", false},
      {"raw-hex-color", "const entity = '&#123;';", false},
      {"raw-hex-color", "<p style={{ color: '#555' }}>", true},
      {"raw-rgb-color", "borderColor: `rgba(${c.r}, ${c.g}, ${c.b}, 0.75)`,", false},
      {"raw-rgb-color", "color: `rgba(${getTextColor(scheme)}, 0.12)`,", false},
      {"raw-rgb-color", "background: `hsla(${id * 30}, 60%, 80%, 1)`,", true},
      {"as-any-cast", "describe('Has any scope of write access', () => {", false},
      {"as-any-cast", "// return instance as any", false},
      {"explicit-any-annotation", "T extends { queryFnData: any; data: infer TData }", false},
      {"array-any-generic", "TOptions extends Array<any> = Array<any>,", false},
      {"ts-suppress-added", "const hint = 'Do not add @ts-ignore to silence this';", false},
      {"narrated-comment", "/** Used to specify how a formula cell is computed. */", false},
      {"narrated-comment", "    // before the asset profiles are created", false},
      {"narrated-comment", "// Removed the retry loop because it kept timing out", true},
      {"narrated-comment", "// Updated to use the new pricing client", true},
      {"narrated-comment", "// Was: const total = sum(items)", true},
      {"narrated-comment", "const x = 1; // Replaced the map with a set", true},
      {"no-stubs-placeholder", "'Not Implemented': 501,", false},
      {"console-log-debug", "/** @example console.log(\"Client connected\"); */", false},
      {"no-stubs-placeholder", "throw new Error('Method not implemented.');", true},
      {"ux-emoji-in-ui", "console.log('🦊 Elysia is running')", false},
      {"todo-fixme-hack-marker", "withExcludedAccounts: false // TODO", true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(by_id.contains(c.rule)) << c.rule;
    const Pattern& rule = *by_id[c.rule];
    auto compiled = compile_js_pattern(rule.pattern, rule.flags.value_or(""));
    ASSERT_TRUE(compiled) << c.rule;
    EXPECT_EQ(matches_in_region(*compiled, rule, c.line), c.hit) << c.rule << ": " << c.line;
  }
}

// The debug rule covers the same source folders at the root and inside monorepo packages.
TEST(BuiltinPacks, DebugLogsAreFoundInMonorepoPackagesToo) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  // at() throws for a missing id, which gtest reports as a failure instead of dereferencing
  // nothing.
  const Pattern& rule = *rules_by_id(*packs).at("console-log-debug");
  const std::pair<const char*, bool> paths[] = {
      {"src/app.ts", true},
      {"lib/util.js", true},
      {"packages/api/src/orders.ts", true},
      {"apps/web/app/page.tsx", true},
      {"libs/ui/lib/button.jsx", true},
      {"scripts/seed.ts", false},
      {"packages/api/scripts/seed.ts", false},
      {"packages/api/src/logger.ts", false},
      {"packages/api/src/__tests__/orders.ts", false},
  };
  for (const auto& [path, covered] : paths) {
    bool included = glob_matches_any(path, rule.include_globs);
    bool excluded = glob_matches_any(path, rule.exclude_globs);
    // A path is covered only when an include glob matches and no exclude glob does. For example,
    // packages/api/src/logger.ts is included yet excluded.
    EXPECT_EQ(included && !excluded, covered) << path;
  }
}

TEST(BuiltinPacks, KeepsRuleOrderAndOptionalKeys) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  // Rules keep their order in the document, so index 0 and index 4 are fixed.
  const auto& as_any = packs->baseline.at("as-any");
  ASSERT_EQ(as_any.size(), 5u);
  EXPECT_EQ(as_any[0].id, "as-any-cast");
  EXPECT_EQ(as_any[4].id, "record-string-any-generic");
  // An absent flags key stays an empty optional rather than an empty string.
  EXPECT_FALSE(as_any[0].flags);
  EXPECT_EQ(packs->baseline.at("no-stubs").at(0).flags, "i");
  const Pattern& hono = packs->stack.at("cloudflare").at(4);
  EXPECT_EQ(hono.id, "hono-env-direct-access");
  EXPECT_EQ(hono.include_globs.size(), 4u);
  EXPECT_EQ(hono.negative_canary.size(), 2u);
  // Modules may carry empty regex or AST lists.
  EXPECT_EQ(packs->ux.at("feedback").regex.size(), 0u);
  EXPECT_EQ(packs->ux.at("taste").ast_ids.size(), 0u);
  EXPECT_EQ(packs->ux.at("a11y").default_severity, "high");
}

// Lines that belong to a neighbouring rule or sit outside the rule's reach.
TEST(BuiltinPacks, RulesStayOutOfEachOthersWay) {
  auto packs = read_builtin_packs();
  ASSERT_TRUE(packs) << packs.error();
  // A missing id compiles "(", an unbalanced pattern, so the following ASSERT fails instead of
  // testing some other rule. An unknown pack name makes at() throw.
  auto rule = [&](const std::string& pack, const std::string& id) {
    for (const Pattern& p : packs->baseline.at(pack)) {
      if (p.id == id) return compile_js_pattern(p.pattern, p.flags.value_or(""));
    }
    return compile_js_pattern("(", "");
  };
  auto explicit_any = rule("as-any", "explicit-any-annotation");
  ASSERT_TRUE(explicit_any);
  // matches tests the pattern without regions, so the commented declaration must be excluded by
  // the pattern itself.
  EXPECT_FALSE(explicit_any->matches("const x = foo as any;"));
  EXPECT_FALSE(explicit_any->matches("  // let v: any = 1;"));
  auto px = rule("raw-hex", "raw-px-spacing");
  ASSERT_TRUE(px);
  EXPECT_TRUE(px->matches("style={{ padding: '24px' }}"));
  // 24px inside a style object matches, while 8px in a plain declaration does not.
  EXPECT_FALSE(px->matches("gap: 8px;"));
}

TEST(BuiltinPacks, AFailingDocumentIsAnInternalErrorNamingIt) {
  // stack.json holds an integer where a list of rules is expected. The error names that document
  // and carries the parser's message with line and column.
  const EmbeddedPack broken[] = {
      {"baseline.json", "{}"}, {"stack.json", "{\"p\": 1}"}, {"ux.json", "{}"}};
  auto packs = read_builtin_packs(broken);
  ASSERT_FALSE(packs);
  EXPECT_EQ(packs.error(),
            "tarnwick: internal error: built-in stack.json is invalid: invalid type: integer `1`, "
            "expected a sequence at line 1 column 7");
  const EmbeddedPack missing[] = {{"baseline.json", "{}"}, {"stack.json", "{}"}};
  // A document absent from the list is reported as missing rather than invalid.
  EXPECT_EQ(read_builtin_packs(missing).error(),
            "tarnwick: internal error: built-in ux.json is missing");
}

}  // namespace
}  // namespace tarnwick
