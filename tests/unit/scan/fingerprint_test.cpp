/*
 * Tests the fingerprint of a finding, a 16-character hex string cut from the SHA-256 of the
 * finding's parts joined by "|". Each test builds findings with the finding helper, changes one
 * field and compares fingerprints. Fields outside the hash leave it unchanged, ASCII digit runs in
 * the text are normalised, the full line is trimmed, and an optional former path takes the file's
 * place. The last test rebuilds the expected value from platform::sha256_hex directly, which pins
 * the join.
 */
#include "core/scan/fingerprint.h"

#include <gtest/gtest.h>

#include "core/platform/hash.h"

namespace tarnwick {
namespace {

// Builds a finding with a fixed id, severity, category, file, resolution and engine, so a test
// varies only the text, the full line and the line number it passes in, or the fields it sets
// afterwards.
Violation finding(std::string text, std::string full_line, uint32_t line = 3) {
  Violation v;
  v.id = "as-any-cast";
  v.severity = "high";
  v.category = "convention";
  v.file = "src/a.ts";
  v.line = line;
  v.full_line = std::move(full_line);
  v.text = std::move(text);
  v.resolution = "fix it";
  v.engine = "regex";
  return v;
}

TEST(Fingerprint, WorkedExample) {
  Violation v = finding("const x = foo as any;", "  const x = foo as any;");
  // The expected string is pinned: changing which parts are hashed, their order, the
  // normalisation, the trim or the 16-character cut changes it.
  EXPECT_EQ(fingerprint(v), "63e9dda5ac4d6e82");
}

TEST(Fingerprint, IgnoresLineSeverityCategoryAndResolution) {
  Violation a = finding("const x = foo as any;", "  const x = foo as any;", 3);
  // b starts as a copy of a, so the four fields changed below are the only differences between the
  // two findings.
  Violation b = a;
  b.line = 90;
  b.severity = "low";
  b.category = "";
  b.resolution = "other";
  EXPECT_EQ(fingerprint(a), fingerprint(b));
}

TEST(Fingerprint, DigitRunsOfTheTextNormaliseButTheFullLineCounts) {
  // Same normalised text "margin: #px;", different lines.
  EXPECT_NE(fingerprint(finding("margin: 24px;", "margin: 24px;")),
            fingerprint(finding("margin: 32px;", "margin: 32px;")));
  // With the same full line, only the digit runs of the text differ.
  EXPECT_EQ(fingerprint(finding("build 1.2.30", "x")), fingerprint(finding("build 7.77.0", "x")));
  // A text that already holds "#" matches the normalised form, so "1.2.30" and "#.#.#" hash alike:
  // each ASCII digit run and a literal "#" end up the same.
  EXPECT_EQ(fingerprint(finding("build 1.2.30", "x")), fingerprint(finding("build #.#.#", "x")));
  // Only ASCII digits are normalised (ARABIC-INDIC DIGIT THREE and FOUR).
  EXPECT_NE(fingerprint(finding("n \xD9\xA3", "x")), fingerprint(finding("n \xD9\xA4", "x")));
}

TEST(Fingerprint, FullLineIsTrimmed) {
  std::string base = fingerprint(finding("t", "const a = 1;"));
  // The variants add leading or trailing spaces, a tab, a carriage return, and in the last case a
  // multi-byte sequence at each end; each must fingerprint like the bare line, so the trim removes
  // those non-ASCII sequences too.
  for (const char* line : {"  const a = 1;", "\tconst a = 1;\r", "const a = 1;   ",
                           "\xE3\x80\x80"
                           "const a = 1;\xC2\xA0"}) {
    // Streaming the line into the failure message shows which variant broke the equality.
    EXPECT_EQ(fingerprint(finding("t", line)), base) << line;
  }
}

TEST(Fingerprint, FormerPathStandsInForTheFile) {
  Violation moved = finding("t", "l");
  moved.file = "src/new.ts";
  Violation before = moved;
  before.file = "src/old.ts";
  // With the former path passed, the moved finding hashes as it did under its old file; without it
  // the new path is hashed, and the next check shows the two then differ.
  EXPECT_EQ(fingerprint(moved, "src/old.ts"), fingerprint(before));
  EXPECT_NE(fingerprint(moved), fingerprint(before));
}

TEST(Fingerprint, EmptyPartsAndSeparatorsAreNotEscaped) {
  // Every part of an empty finding is empty, so the hashed input is just the four separators
  // between its five parts.
  EXPECT_EQ(fingerprint(Violation{}), platform::sha256_hex("||||").substr(0, 16));
  Violation v;
  v.engine = "a|b";
  v.text = "c";
  // The bar inside the engine is hashed as it stands; the expected input also shows that the
  // engine is the first part and the text the fourth, with the other parts empty here.
  EXPECT_EQ(fingerprint(v), platform::sha256_hex("a|b|||c|").substr(0, 16));
}

}  // namespace
}  // namespace tarnwick
