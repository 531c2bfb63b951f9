/*
 * Checks required_literals, the texts that compile_js_pattern derives so that every match contains
 * at least one of them. A table fixes the expected texts for specific syntax and flags. A property
 * test then uses PatternGenerator to build random patterns, match them against random lines and
 * check that each matching line holds one of the texts. The line is lower-cased first under the i
 * flag. An empty list means nothing could be proven, and the property test skips such patterns.
 */
#include "core/regex/literals.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/regex/js_pattern.h"

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

// An atom whose quantifier allows zero ends the run before it (ab?c gives a), and an exact repeat
// does too (x{2}yz gives yz). Each alternative gives its own text. Classes, lookarounds, hex
// escapes and a newline break the run, while escaped punctuation joins it (a\.b\/c gives a.b/c).
// An empty branch, an inline (?i), a verb or an unterminated brace leaves nothing provable.
TEST(RequiredLiterals, FromPatternSyntax) {
  struct Case {
    const char* pattern;
    const char* flags;
    Texts literals;
  } cases[] = {
      {R"(as any\b)", "", {"as any"}},
      {R"(\beval\(|\bnew Function\()", "", {"eval(", "new Function("}},
      {R"(ab?c)", "", {"a"}},
      {R"(abc*)", "", {"ab"}},
      {R"(x{2}yz)", "", {"yz"}},
      {R"(a{0}bc)", "", {"bc"}},
      {R"(a{0,3}b)", "", {"b"}},
      {R"((?:abc)?d)", "", {"d"}},
      {R"((?:abc)*d)", "", {"d"}},
      {R"((?:abc|de)+f)", "", {"abc", "de"}},
      {R"((?:abc|de){2,})", "", {"abc", "de"}},
      {R"((?=abcd)e)", "", {"e"}},
      {R"((?<!abcd)e)", "", {"e"}},
      {R"((?<n>abc))", "", {"abc"}},
      {R"((?'n'abc))", "", {"abc"}},
      {R"((?P<n>abc))", "", {"abc"}},
      {R"((?>abc))", "", {"abc"}},
      {R"([]abc]def)", "", {"def"}},
      {R"([^]abc]def)", "", {"def"}},
      {R"(\d+px\b)", "", {"px"}},
      {R"(a\.b\/c)", "", {"a.b/c"}},
      {R"(\x41bc)", "", {"bc"}},
      {R"(\x{41}bc)", "", {"bc"}},
      {R"(\p{Lu}bc)", "u", {"bc"}},
      {R"((?<n>x)?\k<n>bc)", "", {"bc"}},
      {"caf\u00e9", "", {"caf\u00e9"}},
      {"caf\u00e9", "i", {"caf"}},
      {"foo\nbar", "", {"foo"}},
      // Case-insensitive texts are lower case and skip letters that fold with non-ASCII ones.
      {"TODO", "i", {"todo"}},
      {"Task", "i", {"ta"}},
      {"Kiss", "i", {"i"}},
      {"SUM|MAX", "i", {"um", "max"}},
      // Nothing provable.
      {"abc|", "", {}},
      {"(?:abc)?", "", {}},
      {R"(\d+)", "", {}},
      {R"([\u{1F300}-\u{1FAFF}])", "u", {}},
      {R"(\Qabc\E)", "", {}},
      {"(?i)abc", "", {}},
      {"(?:(?i)abc)", "", {}},
      {"(*UCP)abc", "", {}},
      {"[[:alpha:]]abc", "", {}},
      {"a{,3}bcd", "", {}},
      {"abc{", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    auto compiled = compile_js_pattern(c.pattern, c.flags);
    // compiled.error() is only streamed when the ASSERT fails, which is also the only time
    // compiled holds an error.
    ASSERT_TRUE(compiled) << c.pattern << ": " << compiled.error();
    EXPECT_EQ(compiled->required_literals(), c.literals) << c.pattern << " flags " << c.flags;
  }
}

// Random patterns against random lines: whenever the engine finds a match, the line holds one of
// the required texts.
class PatternGenerator {
 public:
  explicit PatternGenerator(unsigned seed) : rng_(seed) {}

  // Emits one to four items and, below depth 2, adds another branch one time in five. The depth
  // limit keeps recursion finite.
  std::string pattern(int depth = 0) {
    std::string out;
    const int items = pick(1, 4);
    for (int k = 0; k < items; ++k) out += item(depth);
    if (depth < 2 && pick(0, 4) == 0) out += "|" + pattern(depth + 1);
    return out;
  }

  // Lines hold zero to ten characters: ASCII letters in both cases, non-ASCII letters, and a dot,
  // space, digit and hyphen. This exercises case folding, classes and escapes.
  std::string line() {
    static const char* const kChars[] = {"a",      "b",      "k",      "K", "s", "S", "\u017f",
                                         "\u212a", "\u00e9", "\u00c9", ".", " ", "1", "-"};
    std::string out;
    const int n = pick(0, 10);
    // pick is inclusive at both ends, hence size minus one.
    for (int k = 0; k < n; ++k) out += kChars[pick(0, std::size(kChars) - 1)];
    return out;
  }

  const char* flags() {
    static const char* const kFlags[] = {"", "i", "u", "iu"};
    return kFlags[pick(0, 3)];
  }

 private:
  std::mt19937 rng_;

  // Both bounds are inclusive, as in uniform_int_distribution.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string item(int depth) {
    static const char* const kAtoms[] = {
        "a",   "b",   "k",   "K",   "s", "S", "ab", "\u00e9", ".",   "\\.",    "[ab]", "[^a]",
        "\\d", "\\w", "\\s", "\\b", "^", "$", "-",  "\\x61",  "\\-", "\u212a", "1"};
    static const char* const kQuantifiers[] = {"",    "",      "",     "?",  "*", "+",
                                               "{2}", "{0,2}", "{1,}", "??", "*+"};
    std::string atom;
    // Below depth 2, kinds 7 to 9 (three in ten) nest a non-capturing group, a capturing group or
    // a lookahead. At depth 2 the kind is always 0, so only plain atoms appear and the recursion
    // stops.
    const int kind = depth < 2 ? pick(0, 9) : 0;
    if (kind == 7) {
      atom = "(?:" + pattern(depth + 1) + ")";
    } else if (kind == 8) {
      atom = "(" + pattern(depth + 1) + ")";
    } else if (kind == 9) {
      atom = (pick(0, 1) == 0 ? "(?=" : "(?!") + pattern(depth + 1) + ")";
    } else {
      atom = kAtoms[pick(0, std::size(kAtoms) - 1)];
    }
    // Every item, groups included, takes a quantifier. Three of the eleven entries are empty, so
    // about a quarter of items stay unquantified.
    return atom + kQuantifiers[pick(0, std::size(kQuantifiers) - 1)];
  }
};

// Lower-cases only A to Z and leaves every other byte, including UTF-8 bytes, alone. This is
// enough because case-insensitive texts are lower case and avoid letters that fold with non-ASCII
// ones.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

TEST(RequiredLiterals, EveryMatchHoldsOneOfThem) {
  PatternGenerator gen(20240607);
  int checked = 0;
  // Patterns that fail to compile count as skipped, not as failures, since the generator can
  // produce invalid syntax.
  for (int p = 0; p < 3000; ++p) {
    const std::string pattern = gen.pattern();
    const char* flags = gen.flags();
    auto compiled = compile_js_pattern(pattern, flags);
    // An empty list promises nothing, so there is nothing to check.
    if (!compiled || compiled->required_literals().empty()) continue;
    for (int l = 0; l < 40; ++l) {
      const std::string line = gen.line();
      if (!compiled->matches(line)) continue;
      const std::string haystack = compiled->ignore_case() ? ascii_lower(line) : line;
      bool found = false;
      for (const auto& text : compiled->required_literals()) {
        found = found || haystack.find(text) != std::string::npos;
      }
      EXPECT_TRUE(found) << "pattern " << pattern << " flags " << flags << " line " << line;
      ++checked;
    }
  }
  // At least 1000 matching lines must be examined, so a generator that rarely produces matches
  // cannot pass vacuously.
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace tarnwick
