#include "core/regex/repeat_callouts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarnwick {
namespace {

TEST(WithRepeatCallouts, MarksEveryItemThatRepeatsWithoutBound) {
  struct Case {
    const char* engine;
    const char* marked;
  } cases[] = {
      // None for bounded repeats and literal braces; one at the start where repeated groups or
      // several ranged repeats make an attempt's choices costly.
      {"abc", "abc"},
      {"a?b{2,3}c{4}", "a?b{2,3}c{4}"},
      {"x{,5}a+", "x{,5}(?C1)a+"},
      {"xa{1,3}b{2,5}", "(?C2)xa{1,3}b{2,5}"},
      {"x(ab|a){0,30}c", "(?C2)x(ab|a){0,30}c"},
      {"x(?:a|b)?c*", "(?C2)x(?:a|b)?(?C1)c*"},
      // Characters, classes, escapes, groups, each with its quantifier's suffix kept.
      {"a*a*[0-9]", "(?C1)a*(?C1)a*[0-9]"},
      {R"([^)]*\).*x)", R"((?C1)[^)]*\)(?C1).*x)"},
      {R"(\s+?é+\x{41}{2,})", R"((?C1)\s+?(?C1)é+(?C1)\x{41}{2,})"},
      {"(ab)*+c++", "(?C1)(ab)*+(?C1)c++"},
      // Nested and look-around groups, named groups and option groups.
      {"(?:a*|b)+", "(?C1)(?:(?C1)a*|b)+"},
      {"(?<n>a+)(?=b*)", "(?<n>(?C1)a+)(?=(?C1)b*)"},
      {"(?i:x+)(?<!y)z*", "(?i:(?C1)x+)(?<!y)(?C1)z*"},
      // Things that look like items but are not, or are one item.
      {R"([a*]+\*+)", R"((?C1)[a*]+(?C1)\*+)"},
      {R"([]*]*\Q**\E.*)", R"((?C1)[]*]*\Q**\E(?C1).*)"},
      {"(?i)a*(?#c*)b*", "(?i)(?C1)a*(?#c*)(?C1)b*"},
      {R"(\p{L}*\k<n>*)", R"((?C1)\p{L}*(?C1)\k<n>*)"},
  };
  for (const auto& c : cases) {
    const auto marked = with_repeat_callouts(c.engine, false);
    ASSERT_TRUE(marked) << c.engine;
    EXPECT_EQ(*marked, c.marked) << c.engine;
  }
}

// A pattern tried only at the start of a line needs no callout there.
TEST(WithRepeatCallouts, AnchoredPatternsGetNoAttemptCallout) {
  EXPECT_EQ(with_repeat_callouts("^x(ab|a){0,30}c*", true), "^x(ab|a){0,30}(?C1)c*");
  EXPECT_EQ(with_repeat_callouts("^x(ab|a){0,30}c*", false), "(?C2)^x(ab|a){0,30}(?C1)c*");
}

// Where a callout could not go right before the repeated item, or the walk does not follow the
// syntax, there is no answer and the engine puts a callout before every item instead.
TEST(WithRepeatCallouts, GivesNoAnswerWhereItCannotPlaceThem) {
  for (const char* engine : {R"(\Qab\E*c*)", "(?(1)a|b)*c*", "(?C2)a*b*", "a(b*c*", "a)*b*"}) {
    EXPECT_FALSE(with_repeat_callouts(engine, false)) << engine;
  }
}

}  // namespace
}  // namespace tarnwick
