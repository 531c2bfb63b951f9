/*
 * Tests LiteralScanner, which takes per-rule sets of required literals through add, is finished
 * with build, and then reports through scan each (line, rule) pair whose line holds one of the
 * rule's literals. The scan helper turns the reported candidates into a set and fails on any pair
 * reported twice or out of line order, so each test compares only which pairs were found. The last
 * test checks the scanner against a direct substring search on random rules and texts.
 */
#include "core/scan/literal_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tarnwick {
namespace {

using Found = std::set<std::pair<uint32_t, uint32_t>>;  // (line index, rule)

// Returns the byte offset of each line's start, always opening with 0, so a text without a line
// feed is one line; "a\nb" and "a\n" both give {0, 2}, the latter's second line being empty.
std::vector<uint32_t> line_starts(const std::string& text) {
  std::vector<uint32_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(static_cast<uint32_t>(i + 1));
  }
  return starts;
}

// Runs the scanner with the text's line starts and returns the pairs found; when last_line is left
// empty, rules must be the scanner's rule count.
Found scan(const LiteralScanner& scanner, const std::string& text, size_t rules,
           std::vector<uint32_t> last_line = {}) {
  // An empty last_line becomes one zero per rule; a given vector is passed through unchanged.
  if (last_line.empty()) last_line.assign(rules, 0);
  std::vector<LiteralScanner::Candidate> out;
  scanner.scan(text, line_starts(text), last_line, out);
  Found found;
  for (const auto& c : out) {
    // emplace returns false in .second when the pair is already in the set, which marks a
    // duplicate report.
    EXPECT_TRUE(found.emplace(c.line, c.rule).second) << "reported twice";
  }
  // In line order.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_LE(out[i - 1].line, out[i].line);
  return found;
}

TEST(LiteralScanner, FindsEachRuleOncePerLine) {
  LiteralScanner s;
  ASSERT_TRUE(s.add(0, {{"as any"}, false}));
  ASSERT_TRUE(s.add(1, {{"todo", "fixme"}, true}));
  ASSERT_TRUE(s.add(2, {{"#"}, false}));
  ASSERT_TRUE(s.add(3, {{"Record"}, false}));
  s.build();
  std::string text =
      "as any as any\n"     // 0: rule 0 once
      "// TODO FixMe\n"     // 1: rule 1 (case folded)
      "record #x\n"         // 2: rule 2; "record" is not "Record"
      "\n"                  // 3
      "x as an y Record#";  // 4: rules 2 and 3, last byte of the text
  EXPECT_EQ(scan(s, text, 4), (Found{{0, 0}, {1, 1}, {2, 2}, {4, 2}, {4, 3}}));
}

TEST(LiteralScanner, LiteralsAtTheEdgesOfTheText) {
  LiteralScanner s;
  ASSERT_TRUE(s.add(0, {{"xyzzy"}, false}));
  ASSERT_TRUE(s.add(1, {{"q"}, true}));
  s.build();
  EXPECT_EQ(scan(s, "xyzzy", 2), (Found{{0, 0}}));
  // Each line holds only part of "xyzzy", cut at the start of the text and at its end, so nothing
  // is found.
  EXPECT_EQ(scan(s, "yzzy\nxyzz", 2), Found{});
  // Rule 1 is case-insensitive, so "Q" matches its literal "q".
  EXPECT_EQ(scan(s, "Q", 2), (Found{{0, 1}}));
  EXPECT_EQ(scan(s, "", 2), Found{});
  EXPECT_EQ(scan(s, "a\nb\nxyzzyQ\n", 2), (Found{{2, 0}, {2, 1}}));
}

TEST(LiteralScanner, PassesOverRulesMarkedAsNotApplying) {
  LiteralScanner s;
  ASSERT_TRUE(s.add(0, {{"abc"}, false}));
  ASSERT_TRUE(s.add(1, {{"abc"}, false}));
  s.build();
  EXPECT_EQ(scan(s, "abc\nabc", 2, {UINT32_MAX, 0}), (Found{{0, 1}, {1, 1}}));
}

TEST(LiteralScanner, RefusesLiteralsHoldingALineFeed) {
  LiteralScanner s;
  // "c" alone would be acceptable, yet the whole rule is refused, so after build the scanner holds
  // nothing.
  EXPECT_FALSE(s.add(0, {{"a\nb", "c"}, false}));
  s.build();
  EXPECT_TRUE(s.empty());
}

// Against a direct search on random texts: same (line, rule) pairs.
TEST(LiteralScanner, AgreesWithADirectSearch) {
  // A fixed seed makes all 200 rounds reproducible; a failure names its round.
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string alphabet = "abcABC \n#-";
  for (int round = 0; round < 200; ++round) {
    LiteralScanner s;
    std::vector<RequiredLiterals> rules;
    int rule_count = pick(1, 5);
    for (int r = 0; r < rule_count; ++r) {
      RequiredLiterals lits;
      lits.case_insensitive = pick(0, 1) == 1;
      int n = pick(1, 3);
      for (int k = 0; k < n; ++k) {
        std::string lit;
        int len = pick(1, 4);
        for (int j = 0; j < len; ++j) {
          // Indices 0 to 6 of the alphabet are "abcABC" and the space, so literals never hold a
          // line feed, "#" or "-"; the text below draws from all ten characters, line feed
          // included.
          char c = alphabet[static_cast<size_t>(pick(0, 6))];  // no line feed
          // Case-insensitive literals are lowercased because the reference search matches them
          // against a lowercased copy of the line.
          if (lits.case_insensitive) c = static_cast<char>(std::tolower(c));
          lit += c;
        }
        lits.any_of.push_back(lit);
      }
      ASSERT_TRUE(s.add(static_cast<uint32_t>(r), lits));
      rules.push_back(lits);
    }
    s.build();
    std::string text;
    int len = pick(0, 200);
    for (int j = 0; j < len; ++j) text += alphabet[static_cast<size_t>(pick(0, 9))];

    Found want;
    std::vector<uint32_t> starts = line_starts(text);
    for (size_t line = 0; line < starts.size(); ++line) {
      // A line ends one byte before the next start, which leaves out its line feed; the last line
      // runs to the end of the text and is empty when the text ends in a line feed.
      size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
      std::string body = text.substr(starts[line], end - starts[line]);
      std::string folded = body;
      for (char& c : folded) c = static_cast<char>(std::tolower(c));
      for (size_t r = 0; r < rules.size(); ++r) {
        const std::string& hay = rules[r].case_insensitive ? folded : body;
        for (const auto& lit : rules[r].any_of) {
          // want is a set, so a rule hit by several of its literals on one line counts once, just
          // as the scanner must report it once.
          if (hay.find(lit) != std::string::npos) want.emplace(line, r);
        }
      }
    }
    EXPECT_EQ(scan(s, text, rules.size()), want) << "round " << round;
  }
}

}  // namespace
}  // namespace tarnwick
