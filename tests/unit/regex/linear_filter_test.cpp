/*
 * Checks the two pieces that let a pattern be screened by a linear-time engine before the full
 * engine runs. widen_for_linear_search rewrites an engine pattern into RE2 syntax whose language
 * contains the original's. Assertions become empty groups and backreferences become any text, and
 * anything it cannot widen exactly yields an empty result. It also reports whether the result
 * repeats any character without bound. LinearFilter::build turns the engine form of a compiled
 * pattern into a screen whose may_match must be true on every line the pattern matches, and it
 * returns null for oversized programs or patterns RE2 rejects.
 */
#include "core/regex/linear_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "core/regex/js_pattern.h"

namespace tarnwick {
namespace {

// Each case shows a rewrite. Lookarounds, word boundaries, \G, \Z and inline comments become (?:).
// Atomic groups and possessive suffixes lose their atomicity. Backreferences of every form become
// (?s:.*). A bare dot becomes (?s:.) so it also crosses line breaks. Braces that do not form a
// quantifier are escaped. An unclosed \Q gets its \E. With multiline set, ^ and $ also turn into
// (?:).
TEST(WidenForLinearSearch, WritesALargerLanguageInRe2Syntax) {
  struct Case {
    const char* engine;
    bool multiline;
    const char* widened;
  } cases[] = {
      {R"(a\bb\B)", false, "a(?:)b(?:)"},
      {"(?<=x)y(?!z(?:w))(?=[)])", false, "(?:)y(?:)(?:)"},
      {"(?<!x)y", false, "(?:)y"},
      {"(?>a+)+b", false, "(?:a+)+b"},
      {"a++b*+c?+d{2}+e*?", false, "a+b*c?d{2}e*?"},
      {R"((?<n>a)\k<n>(?P<m>b)(?P=m)\g{-1}\g2)", false, "(a)(?s:.*)(b)(?s:.*)(?s:.*)(?s:.*)"},
      {R"((a)\1\12)", false, "(a)(?s:.*)(?s:.*)"},
      {"a.c", false, "a(?s:.)c"},
      {R"([\b]|[]a]|[^]b])", false, R"([\x08]|[\]a]|[^\]b])"},
      {R"([a[b]\[)", false, R"([a\[b]\[)"},
      {"{x}a{,2}b{3,}", false, R"(\{x}a\{,2}b{3,})"},
      {"^a$", false, "^a$"},
      {"^a$", true, "(?:)a(?:)"},
      {R"(\Qa.b\E.\Qc)", false, R"(\Qa.b\E(?s:.)\Qc\E)"},
      {"(?i)a(?-i:b)(?s)(?#note)c", false, "(?i)a(?-i:b)(?s)(?:)c"},
      {R"(\x{e9}\x41\/\-é\é)", false, R"(\x{e9}\x41\/\-éé)"},
      {R"(\A\Gx\Z\z)", false, R"(\A(?:)x(?:)\z)"},
  };
  for (const auto& c : cases) {
    const auto widened = widen_for_linear_search(c.engine, c.multiline);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(widened) << c.engine;
    EXPECT_EQ(widened->text, c.widened) << c.engine;
  }
}

// Whatever it cannot widen exactly it refuses: Unicode class shorthands and properties (the "u"
// flag keeps them), POSIX classes, octal and control escapes, verbs, recursion, subroutine calls
// by number, conditionals, callouts and the options that change how the rest reads.
TEST(WidenForLinearSearch, RefusesWhatItDoesNotFollow) {
  // The last three are malformed rather than unsupported: an unclosed class, an unclosed group
  // name and a trailing backslash.
  for (const char* engine :
       {R"(\d)",  R"(\w)",   R"([\s])",  R"(\p{L})", R"(\X)", R"(\R)",   "[[:alpha:]]", R"(\0)",
        R"(\cA)", R"(\e)",   "(*SKIP)a", "(*pla:a)", "(?R)",  "(?1)",    "(?&n)",       "(?(1)a|b)",
        "(?C1)a", "(?x)a b", "(?m)^a",   "(?n)a",    "[ab",   R"(\k<n)", R"(\)"}) {
    EXPECT_FALSE(widen_for_linear_search(engine, false)) << engine;
  }
}

// The flag is set only when a dot itself carries an unbounded quantifier (*, +? or {2,}), even
// inside one branch. A bounded or optional dot, an escaped dot, a negated class, a dot inside a
// lookahead or a dot inside a repeated group leaves it false.
TEST(WidenForLinearSearch, NotesAnUnboundedRepetitionOfAnyCharacter) {
  struct Case {
    const char* engine;
    bool repeats;
  } cases[] = {
      {"a.*b", true},      {"a.+?b", true},     {"a.{2,}b", true}, {"(a|.*)b", true},
      {"a.b", false},      {"a.{2,5}b", false}, {"a.?b", false},   {"[^)]*b", false},
      {"(?=.*x)a", false}, {R"(a\.*b)", false}, {"(a.)*b", false},
  };
  for (const auto& c : cases) {
    const auto widened = widen_for_linear_search(c.engine, false);
    ASSERT_TRUE(widened) << c.engine;
    EXPECT_EQ(widened->repeats_any_character, c.repeats) << c.engine;
  }
}

// The promise the screen rests on: wherever the pattern matches, the screen does too. Random
// lines over pieces the patterns look for, in every flag combination; the screen must also say no
// somewhere, or it would screen nothing.
TEST(LinearFilter, MatchesWhereverThePatternMatches) {
  const char* patterns[] = {
      R"(\bfor\s+update\b)",  "(?<=x)y",         "(?<!x)y+",        "^ab|ba$",
      R"((\w)\1{2})",         "(?<n>a|é)\\k<n>", "x(?=é)|(?!a)q",   "(?>a+)b",
      R"([^a-z]{2,}\.)",      "a.*b.*c",         "^(?:ab)+$",       "[\\]x-z]+k",
      R"(count\s*\([^)]*\))", "y\\r|\\r$",       "(?:a|b)*?c{2,3}", "ſ|K|é",
  };
  // Pieces are whole strings, so concatenating them never splits a multi-byte character.
  const char* pieces[] = {"a", "b", "c",  "x",   "y",      "q",     "é",
                          "É", "k", "K",  "s",   "S",      " ",     ".",
                          "(", ")", "\r", "for", "update", "count", "\xE2\x84\xAA"};
  // A fixed seed makes the lines reproducible. The one generator runs on across all patterns and
  // flags, so editing either list changes every later line.
  std::mt19937 random(11);
  for (const char* pattern : patterns) {
    for (const char* flags : {"", "i", "m", "s", "im"}) {
      auto compiled = compile_js_pattern(pattern, flags);
      ASSERT_TRUE(compiled) << pattern;
      // The screen gets the same engine form and i and m settings the compiled pattern carries, so
      // both judge the same language.
      auto screen = LinearFilter::build(compiled->engine_pattern(), compiled->ignore_case(),
                                        compiled->multiline());
      ASSERT_NE(screen, nullptr) << pattern;
      int screened_out = 0;
      for (int round = 0; round < 300; ++round) {
        std::string line;
        // random() % 12 ranges from 0 to 11, so each line has 1 to 12 pieces.
        const size_t pieces_in_line = 1 + random() % 12;
        for (size_t i = 0; i < pieces_in_line; ++i) line += pieces[random() % std::size(pieces)];
        const bool may = screen->may_match(line);
        // Only lines the full engine matches constrain the screen; saying yes on a non-match is
        // allowed.
        if (compiled->matches(line)) {
          EXPECT_TRUE(may) << pattern << " /" << flags << " on \"" << line << "\"";
        }
        if (!may) ++screened_out;
      }
      // Without this, a screen that always answers yes would pass.
      EXPECT_GT(screened_out, 0) << pattern << " /" << flags;
    }
  }
}

TEST(LinearFilter, RefusesProgramsTooLargeToBoundAndPatternsRe2Rejects) {
  EXPECT_EQ(LinearFilter::build("(?:abcdefgh){40}", false, false), nullptr);
  // RE2 rejects repeat counts above 1000, so 1001 is refused on parsing rather than on size.
  EXPECT_EQ(LinearFilter::build("a{1001}", false, false), nullptr);
  auto small = LinearFilter::build("abc", false, false);
  ASSERT_NE(small, nullptr);
  // For a 1 << 20 byte input, the worst-case count may not exceed kMaxProgramSize per input byte,
  // which is the bound the size limit makes possible.
  EXPECT_LE(small->worst_cost(1 << 20).count(), LinearFilter::kMaxProgramSize * (1 << 20));
}

}  // namespace
}  // namespace tarnwick
