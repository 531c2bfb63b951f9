/*
 * Tests required_literals, which takes a pattern in engine syntax plus a caseless flag and returns
 * either nothing or a set of literals, one of which every line the pattern matches must contain.
 * Table cases pin exact sets, and a list of patterns pins the empty result. A seeded PatternMaker
 * builds random patterns and lines, compiles them with compile_js_pattern, and lets the real
 * engine decide which lines match. The canaries of the embedded rule packs are checked the same
 * way. holds_one is the shared containment check for both.
 */
#include "core/scan/required_literals.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "core/regex/js_pattern.h"
#include "core/rules/embedded_packs.h"

namespace tarnwick {
namespace {

using Set = std::vector<std::string>;

// Each case pins the exact any_of set, in sorted order. "colou?r" expands the optional letter into
// both spellings. "x*yz" drops x because it may repeat zero times. A dot or class ends a run, so
// "(?:abc|d.e)" yields "abc" and "d". Lookarounds add nothing. Escapes become their literal
// character, so "a\.b\(\)" gives "a.b()". Atomic and named groups join their neighbours, so
// "(?>ab)c" gives "abc". The first non-ASCII byte ends "caf".
TEST(RequiredLiterals, DerivedFromTheEnginePattern) {
  struct Case {
    const char* pattern;
    Set any_of;
  } cases[] = {
      {R"(as any\b)", {"as any"}},
      {"foo|bar", {"bar", "foo"}},
      {"a(b|c)d", {"abd", "acd"}},
      {"colou?r", {"color", "colour"}},
      {"x*yz", {"yz"}},
      {"(?:ab)+c", {"ab"}},
      {R"([0-9]{2,}px\b)", {"px"}},
      {"[abc]def", {"def"}},
      {"a{0,3}bc", {"bc"}},
      {"(?=foo)bar", {"bar"}},
      {"(?<!x)bar(?!y)", {"bar"}},
      {R"(\x{41}bc)", {"bc"}},
      {R"(a\.b\(\))", {"a.b()"}},
      {"(?<name>abc)d", {"abcd"}},
      {"(?#note)abc", {"abc"}},
      {R"(\bfoo\b)", {"foo"}},
      {"(?>ab)c", {"abc"}},
      {"[]a]xy", {"xy"}},
      {R"([\]]xy)", {"xy"}},
      {"caf\xC3\xA9s", {"caf"}},
      {R"(console\.(?:log|debug)[\t ]*\()", {"console.debug", "console.log"}},
      {"(?:one|two) (?:x|yy)z", {"one xz", "one yyz", "two xz", "two yyz"}},
      {"(?:ab|cd)+ef", {"ef"}},
      {"(?:abc|d.e)", {"abc", "d"}},
  };
  for (const auto& c : cases) {
    // The false argument means no global ignore-case flag, so only constructs inside the pattern
    // could turn caseless matching on.
    auto got = required_literals(c.pattern, false);
    ASSERT_TRUE(got) << c.pattern;
    EXPECT_EQ(got->any_of, c.any_of) << c.pattern;
    EXPECT_FALSE(got->case_insensitive) << c.pattern;
  }
}

// The global flag lowers every literal before sorting, so "Foo|BAR" gives "bar" then "foo".
TEST(RequiredLiterals, CaseInsensitiveLiteralsAreLowerCase) {
  auto global = required_literals("Foo|BAR", true);
  ASSERT_TRUE(global);
  EXPECT_TRUE(global->case_insensitive);
  EXPECT_EQ(global->any_of, (Set{"bar", "foo"}));
  // A scoped (?i:) group makes the whole result caseless and lowers even "Bar" outside the group,
  // giving "foobar".
  auto scoped = required_literals("(?i:Foo)Bar", false);
  ASSERT_TRUE(scoped);
  EXPECT_TRUE(scoped->case_insensitive);
  EXPECT_EQ(scoped->any_of, Set{"foobar"});
  // An inline (?i) partway through still sets the flag; only the flag is checked here.
  auto setting = required_literals("x(?i)Yz", false);
  ASSERT_TRUE(setting);
  EXPECT_TRUE(setting->case_insensitive);
}

// Each pattern either can match with no fixed text (empty, anchors only, an empty branch, a
// starred atom, lookahead only, classes) or uses a construct the deriver declines, such as
// backreferences, quoting, extended mode, branch reset, verbs, recursion, conditionals or \K, or
// is malformed. All of these must give no literals rather than a guess.
TEST(RequiredLiterals, NothingWhenInDoubt) {
  for (const char* pattern : {
           "",
           "^$",
           "a|",
           "a*",
           ".+",
           "(?!x)",
           "[abc]+",
           R"(\d+)",
           R"((a)\1)",
           R"(\Qa.b\E)",
           "(?x) a b",
           "(?|a|b)",
           "x{abc}",
           "a{,3}",
           "(*UTF)abc",
           "[[:alpha:]]x",
           R"(\k<n>)",
           "(?(1)a|b)",
           "(?R)",
           R"(a\Kb)",
           R"(\N{U+41}bc)",
           "(?^)abc",
           "(ab",
           "ab)",
           "a**",
       }) {
    // An empty result means the caller has no literal prefilter for that pattern.
    EXPECT_FALSE(required_literals(pattern, false)) << pattern;
  }
}

// Every line a pattern matches must hold one of its literals. Checked on random patterns from a
// small grammar against random lines, with the real engine deciding what matches.
class PatternMaker {
 public:
  // A fixed seed makes every run produce the same patterns and lines, so a failure can be
  // reproduced.
  explicit PatternMaker(uint32_t seed) : rng_(seed) {}

  // One to four quantified items, then a one-in-five chance at depths 0 and 1 of an alternative
  // branch built a level deeper. Because atom stops offering groups at depth 2, recursion always
  // ends.
  std::string pattern(int depth = 0) {
    std::string out;
    int items = pick(1, 4);
    for (int i = 0; i < items; ++i) out += quantified(depth);
    if (depth < 2 && pick(0, 4) == 0) out += "|" + pattern(depth + 1);
    return out;
  }

  // Lines are 0 to 10 characters from kChars, whose fourteen entries match pick(0, 13). The
  // repeated 'a' and 'b' entries make those letters likelier, so generated patterns match more
  // often.
  std::string line() {
    static const std::string kChars = "aaabbbAB. -kKs";
    std::string out;
    int n = pick(0, 10);
    for (int i = 0; i < n; ++i) out += kChars[static_cast<size_t>(pick(0, 13))];
    if (pick(0, 20) == 0) out += "\xE2\x84\xAA";  // KELVIN SIGN
    return out;
  }

 private:
  // Both bounds are inclusive, so pick(0, 4) == 0 holds with probability one in five.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string atom(int depth) {
    static const char* kAtoms[] = {"a",    "b",     "A", "k", "s", R"(\.)", ".",     "[ab]",
                                   "[^a]", R"(\b)", "^", "$", " ", "-",     R"(\s)", R"(\w)"};
    // Choices 0 to 15 index the sixteen plain atoms. Choices 16 to 19, the groups, are only
    // reachable below depth 2.
    int choice = pick(0, depth < 2 ? 19 : 15);
    if (choice < 16) return kAtoms[choice];
    std::string inner = pattern(depth + 1);
    switch (choice) {
      case 16:
        return "(?:" + inner + ")";
      case 17:
        return "(?i:" + inner + ")";
      case 18:
        return "(?=" + inner + ")";
      default:
        return "(" + inner + ")";
    }
  }

  std::string quantified(int depth) {
    std::string a = atom(depth);
    // Anchors, word boundaries and lookaheads are returned bare, so no quantifier is ever attached
    // to them.
    if (a == "^" || a == "$" || a == R"(\b)" || a.starts_with("(?=")) return a;
    // Three empty entries out of eleven leave about 3 in 11 atoms unquantified; the rest include
    // lazy forms.
    static const char* kQuant[] = {"", "", "", "?", "*", "+", "{2}", "{0,2}", "{1,}", "??", "+?"};
    return a + kQuant[pick(0, 10)];
  }

  std::mt19937 rng_;
};

// The line is taken by value so lowering does not touch the caller's copy. Folding is byte by
// byte, so multibyte characters are never folded. An empty any_of always yields false.
bool holds_one(std::string line, const RequiredLiterals& lits) {
  if (lits.case_insensitive) {
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto& l : lits.any_of) {
    if (line.find(l) != std::string::npos) return true;
  }
  return false;
}

TEST(RequiredLiterals, EveryMatchingLineHoldsOneOnRandomPatterns) {
  PatternMaker maker(20240611);
  int checked = 0;
  // Every third pattern gets the "i" flag. Patterns that fail to compile or yield no literals are
  // skipped.
  for (int i = 0; i < 3000; ++i) {
    std::string pattern = maker.pattern();
    const char* flags = i % 3 == 0 ? "i" : "";
    auto compiled = compile_js_pattern(pattern, flags);
    if (!compiled) continue;
    // Literals come from the compiled engine pattern and its ignore-case state, not from the
    // source text.
    auto lits = required_literals(compiled->engine_pattern(), compiled->ignore_case());
    if (!lits) continue;
    for (int j = 0; j < 100; ++j) {
      std::string line = maker.line();
      // The engine folds this sign onto 'k' caselessly, while holds_one folds ASCII only, so such
      // lines are left out of caseless checks.
      if (lits->case_insensitive && line.find("\xE2\x84\xAA") != std::string::npos) continue;
      // Only lines the engine reports as a definite match are checked; any other result is
      // skipped.
      if (compiled->test(line) != CompiledPattern::Match::yes) continue;
      ++checked;
      EXPECT_TRUE(holds_one(line, *lits))
          << "pattern /" << pattern << "/" << flags << " line '" << line << "'";
    }
  }
  // Guards against a run where skips leave too few matched lines to prove anything.
  EXPECT_GT(checked, 1000);
}

// The caseless literal search folds ASCII only. These are the only other characters the engine
// matches caselessly to an ASCII letter; the regex stage checks files for them.
TEST(RequiredLiterals, OnlyKelvinAndLongSFoldOntoAsciiLetters) {
  // Every code point from 0x80 up to 0x30000 is tried against a caseless single-letter pattern for
  // each letter, and any match is recorded.
  std::vector<std::pair<char, std::string>> twins;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    auto compiled = compile_js_pattern(std::string(1, letter), "i");
    ASSERT_TRUE(compiled);
    for (char32_t c = 0x80; c < 0x30000; ++c) {
      // Surrogate code points have no UTF-8 form of their own, so they are skipped.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string utf8;
      // Hand-built UTF-8: two bytes below 0x800, three below 0x10000, four above. For example,
      // 0x80 becomes 0xC0|(0x80>>6) = 0xC2, then 0x80|0 = 0x80.
      if (c < 0x800) {
        utf8 = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        utf8 = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        utf8 = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      }
      if (compiled->test(utf8) == CompiledPattern::Match::yes) twins.emplace_back(letter, utf8);
    }
  }
  // Pairs are ordered by letter because the outer loop runs a to z.
  EXPECT_EQ(twins,
            (std::vector<std::pair<char, std::string>>{{'k', "\xE2\x84\xAA"}, {'s', "\xC5\xBF"}}));
}

// The canary of every built-in rule matches it, so it must hold one of the rule's literals.
TEST(RequiredLiterals, BuiltInCanariesHoldTheirLiterals) {
  int with_literals = 0;
  // Rules come from top-level arrays and from the "regex" array of any top-level object that has
  // one.
  for (const auto& pack : embedded_packs()) {
    auto doc = nlohmann::json::parse(pack.text);
    std::vector<nlohmann::json> rules;
    for (const auto& [name, value] : doc.items()) {
      if (value.is_array()) rules.insert(rules.end(), value.begin(), value.end());
      if (value.is_object() && value.contains("regex")) {
        rules.insert(rules.end(), value["regex"].begin(), value["regex"].end());
      }
    }
    for (const auto& rule : rules) {
      // Rules without a canary have nothing to check.
      if (!rule.contains("canary")) continue;
      auto compiled = compile_js_pattern(rule["pattern"].get<std::string>(),
                                         rule.value("flags", std::string()));
      // Every built-in pattern with a canary must compile; a failure stops the test and names the
      // rule id.
      ASSERT_TRUE(compiled) << rule["id"];
      auto lits = required_literals(compiled->engine_pattern(), compiled->ignore_case());
      if (!lits) continue;
      ++with_literals;
      EXPECT_TRUE(holds_one(rule["canary"].get<std::string>(), *lits)) << rule["id"];
    }
  }
  // Guards that more than twenty built-in rules actually produced literals to check.
  EXPECT_GT(with_literals, 20);
}

}  // namespace
}  // namespace tarnwick
