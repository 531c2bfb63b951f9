/*
 * Compiles every "pattern" found anywhere in each embedded rule pack, with its "flags" when given,
 * and expects each to compile. For compiled patterns that report required literals, every sample
 * line of the rule that the pattern matches must contain at least one of them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/regex/js_pattern.h"
#include "core/rules/embedded_packs.h"

namespace tarnwick {
namespace {

// Every object with a "pattern" text, wherever it sits in a pack document.
void collect_patterns(const nlohmann::json& node, std::vector<const nlohmann::json*>& out) {
  if (node.is_object()) {
    // After taking a rule object the walk still descends into it, so patterns nested inside rules
    // are found too.
    if (node.contains("pattern") && node["pattern"].is_string()) out.push_back(&node);
    for (const auto& [key, value] : node.items()) collect_patterns(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) collect_patterns(value, out);
  }
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Each sample line of the rule that the pattern matches holds one of its required texts.
void expect_literals_in_matches(const CompiledPattern& compiled, const nlohmann::json& rule) {
  if (compiled.required_literals().empty()) return;
  std::vector<std::string> samples;
  if (rule.contains("canary") && rule["canary"].is_string()) samples.push_back(rule["canary"]);
  if (rule.contains("negativeCanary") && rule["negativeCanary"].is_array()) {
    for (const auto& sample : rule["negativeCanary"]) {
      if (sample.is_string()) samples.push_back(sample);
    }
  }
  for (const auto& sample : samples) {
    // Unmatched samples prove nothing about literals; negative canaries count here only when the
    // pattern matches them.
    if (!compiled.matches(sample)) continue;
    // With ignore_case only ASCII letters of the sample are lowered, so the test expects such
    // patterns' literals in lower ASCII.
    const std::string haystack = compiled.ignore_case() ? ascii_lower(sample) : sample;
    bool found = false;
    for (const auto& text : compiled.required_literals()) {
      found = found || haystack.find(text) != std::string::npos;
    }
    EXPECT_TRUE(found) << rule.value("id", "?") << " matches " << sample;
  }
}

TEST(BuiltinPacks, EveryPatternCompiles) {
  size_t total = 0;
  for (const auto& pack : embedded_packs()) {
    const auto doc = nlohmann::json::parse(pack.text);
    std::vector<const nlohmann::json*> rules;
    collect_patterns(doc, rules);
    EXPECT_FALSE(rules.empty()) << pack.name;
    for (const auto* rule : rules) {
      const auto pattern = (*rule)["pattern"].get<std::string>();
      // A missing or non-string "flags" means no flags.
      const auto flags = rule->contains("flags") && (*rule)["flags"].is_string()
                             ? (*rule)["flags"].get<std::string>()
                             : std::string();
      const auto compiled = compile_js_pattern(pattern, flags);
      EXPECT_TRUE(compiled) << pack.name << " " << rule->value("id", "?") << ": "
                            << (compiled ? "" : compiled.error());
      ++total;
      if (compiled) expect_literals_in_matches(*compiled, *rule);
    }
  }
  // A walk that finds 30 patterns or fewer across all packs fails here.
  EXPECT_GT(total, 30u);
}

}  // namespace
}  // namespace tarnwick
