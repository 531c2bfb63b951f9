/*
 * Tests parse_seepcheck_output, which reads a seepcheck JSON document into a CheckerOutput. String
 * entries under errors pass through unchanged, and violation objects become boundary violations
 * whose ids are built from the rule.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/checkers/checker.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;

TEST(Seepcheck, FindingsWithAKnownSeverityAndAFileBecomeViolations) {
  CheckerOutput out = parse_seepcheck_output(R"({
    "errors": ["rules file has 2 unknown keys", 7],
    "violations": [
      {"file": "src/ui/Cart.tsx", "rule": "fetch-in-component", "line": 12, "severity": "high",
       "message": "fetch() called from a component", "snippet": "  const r = await fetch(url);"},
      {"file": "src/a.ts", "rule": "no-severity"},
      {"file": "src/a.ts", "rule": "low-one", "severity": "low"},
      {"rule": "no-file", "severity": "high"},
      {"file": "", "rule": "empty-file"},
      {"file": "src/b.ts", "severity": 3, "line": -4, "message": 5},
      "not an object"
    ]})");
  EXPECT_THAT(out.errors, ElementsAre("rules file has 2 unknown keys"));
  // Of seven violation entries, only three are kept. The low-severity one, both without a usable
  // file, and the non-object are dropped, and the non-string error 7 is skipped too.
  ASSERT_EQ(out.violations.size(), 3u);
  // The snippet becomes the line text unchanged, leading spaces included.
  EXPECT_EQ(out.violations[0],
            (Violation{"seepcheck-fetch-in-component", "high", "boundary", "src/ui/Cart.tsx", 12,
                       "  const r = await fetch(url);", "fetch() called from a component",
                       "Route I/O through a service layer / API client — the component depends on "
                       "the abstraction, not the transport.",
                       "checker:seepcheck"}));
  // No severity counts as critical; no message falls back to the rule.
  EXPECT_EQ(out.violations[1].id, "seepcheck-no-severity");
  EXPECT_EQ(out.violations[1].severity, "critical");
  EXPECT_EQ(out.violations[1].text, "no-severity");
  EXPECT_EQ(out.violations[1].line, 1u);
  // A non-string severity also counts as critical; no rule is "unknown".
  EXPECT_EQ(out.violations[2].id, "seepcheck-unknown");
  EXPECT_EQ(out.violations[2].severity, "critical");
  // A negative line becomes 1, and the non-string message falls back to the rule name, here
  // unknown.
  EXPECT_EQ(out.violations[2].line, 1u);
  EXPECT_EQ(out.violations[2].text, "unknown");
}

TEST(Seepcheck, DocumentsThatAreNotObjectsGiveNothing) {
  // Any top-level value other than an object yields no errors and no violations.
  for (const char* text : {"[]", "3", "\"x\"", "null"}) {
    CheckerOutput out = parse_seepcheck_output(text);
    EXPECT_TRUE(out.errors.empty()) << text;
    EXPECT_TRUE(out.violations.empty()) << text;
  }
}

}  // namespace
}  // namespace tarnwick
