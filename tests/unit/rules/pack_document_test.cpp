/*
 * Tests the JSON readers for rule packs and UX module documents, and the per-rule validator.
 * read_pack_document returns an expected-style result that maps pack names to rule lists. Any
 * fault rejects the whole document with the reader's message, including line and column.
 * read_ux_document reads modules whose astIds and regex keys are both required. validate_rule
 * checks id, severity, pattern and resolution in that order, then compiles the pattern and checks
 * matchIn.
 */
#include "core/rules/pack_document.h"

#include <gtest/gtest.h>

#include "core/rules/validate.h"

namespace tarnwick {
namespace {

TEST(PackDocument, ReadsPacksInNameOrderAndRulesInDocumentOrder) {
  // The first alpha rule gives every optional key its empty form and adds an unknown "comment"
  // key, which is ignored. The second uses the largest u32 for minFiles.
  auto packs = read_pack_document(R"({
    "zeta": [{"id": "z1", "severity": "high", "pattern": "z", "resolution": "r"}],
    "alpha": [
      {"id": "a1", "severity": "high", "pattern": "a", "resolution": "r", "comment": "dropped",
       "flags": null, "minFiles": 0, "scanTestFiles": false, "includeGlobs": []},
      {"id": "a2", "severity": "medium", "pattern": "b", "resolution": "r", "minFiles": 4294967295,
       "matchIn": "code"}
    ]
  })");
  ASSERT_TRUE(packs) << packs.error();
  ASSERT_EQ(packs->size(), 2u);
  // Packs come back keyed by name, so "alpha" comes first although "zeta" is written first. Rules
  // inside a pack keep their written order.
  EXPECT_EQ(packs->begin()->first, "alpha");
  const auto& alpha = packs->at("alpha");
  ASSERT_EQ(alpha.size(), 2u);
  EXPECT_EQ(alpha[0].id, "a1");
  // A null flags value reads as absent, not as an error.
  EXPECT_FALSE(alpha[0].flags);
  EXPECT_EQ(alpha[0].min_files, 0u);
  EXPECT_EQ(alpha[0].scan_test_files, false);
  EXPECT_TRUE(alpha[0].include_globs.empty());
  // Keys left out take defaults: category stays empty.
  EXPECT_EQ(alpha[0].category, "");
  EXPECT_EQ(alpha[1].min_files, 4294967295u);
  EXPECT_FALSE(alpha[0].match_in);
  // With matchIn absent, match_region falls back to anywhere.
  EXPECT_EQ(match_region(alpha[0]), MatchRegion::anywhere);
  EXPECT_EQ(match_region(alpha[1]), MatchRegion::code);
  // An empty object is a valid document with no packs.
  EXPECT_TRUE(read_pack_document("{}").value().empty());
}

// Each case is wrapped as {"p": [{...}]}, so reported columns count from the start of that wrapped
// text.
struct Case {
  const char* rule;  // the inside of one rule object, in pack "p"
  const char* message;
};

TEST(PackDocument, RejectsTheWholeDocumentWithTheReadersMessage) {
  const Case cases[] = {
      {R"("id": "x", "pattern": "a", "resolution": "r")",
       "missing field `severity` at line 1 column 53"},
      {R"("id": "x", "severity": "high", "pattern": "a")",
       "missing field `resolution` at line 1 column 54"},
      {R"("id": "x", "id": "y", "severity": "high", "pattern": "a", "resolution": "r")",
       "duplicate field `id` at line 1 column 23"},
      {R"("id": 7, "severity": "high", "pattern": "a", "resolution": "r")",
       "invalid type: integer `7`, expected a string at line 1 column 15"},
      {R"("id": "x", "severity": "high", "pattern": "a", "resolution": "r", "minFiles": -1)",
       "invalid value: integer `-1`, expected u32 at line 1 column 88"},
      {R"("id": "x", "severity": "high", "pattern": "a", "resolution": "r", "minFiles": 4294967296)",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 96"},
      {R"("id": "x", "severity": "high", "pattern": "a", "resolution": "r", "excludeGlobs": "*")",
       "invalid type: string \"*\", expected a sequence at line 1 column 93"},
      {R"("id": "x", "severity": "high", "pattern": "a", "resolution": "r", "scanTestFiles": 1)",
       "invalid type: integer `1`, expected a boolean at line 1 column 92"},
  };
  for (const Case& c : cases) {
    // The eight-character prefix puts a rule's first key at column 9. For example, the repeated
    // "id" key then ends at column 23, where the duplicate error points.
    std::string text = std::string(R"({"p": [{)") + c.rule + "}]}";
    auto packs = read_pack_document(text);
    // A single bad rule rejects the document, so no partial set of packs is returned.
    ASSERT_FALSE(packs) << text;
    EXPECT_EQ(packs.error(), c.message) << text;
  }
  // Structural errors come through the same way: a pack that is an object instead of an array, an
  // array element that is not an object, and text that is not JSON at all.
  EXPECT_EQ(read_pack_document(R"({"p": {}})").error(),
            "invalid type: map, expected a sequence at line 1 column 6");
  EXPECT_EQ(read_pack_document(R"({"p": ["x"]})").error(),
            "invalid type: string \"x\", expected struct Pattern at line 1 column 10");
  EXPECT_EQ(read_pack_document("x").error(), "expected value at line 1 column 1");
}

TEST(UxDocument, ReadsModulesAndRequiresTheirKeys) {
  auto ux = read_ux_document(R"({"m": {"defaultSeverity": "high", "astIds": ["a", "b"],
      "regex": [{"id": "r", "severity": "low", "pattern": "x", "resolution": "y"}]}})");
  ASSERT_TRUE(ux) << ux.error();
  EXPECT_EQ(ux->at("m").ast_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ux->at("m").regex.at(0).id, "r");
  // Both astIds and regex are required even when they would be empty. Leaving either out rejects
  // the module.
  EXPECT_EQ(read_ux_document(R"({"m": {"defaultSeverity": "high", "regex": []}})").error(),
            "missing field `astIds` at line 1 column 46");
  EXPECT_EQ(read_ux_document(R"({"m": {"defaultSeverity": "high", "astIds": []}})").error(),
            "missing field `regex` at line 1 column 47");
}

// Builds the smallest rule that passes validate_rule; each step below blanks fields from it.
Pattern valid_rule() {
  Pattern p;
  p.id = "r";
  p.severity = "high";
  p.pattern = "a";
  p.resolution = "fix";
  return p;
}

TEST(ValidateRule, ChecksRequiredTextsInOrderThenCompiles) {
  EXPECT_TRUE(validate_rule(valid_rule()));
  struct Step {
    std::function<void(Pattern&)> change;
    const char* message;
  };
  // The steps blank fields from the back, so each leaves exactly one leading required text empty.
  // This exposes the check order: id, severity, pattern, resolution. A missing id is reported as
  // id=?.
  const Step steps[] = {
      {[](Pattern& p) { p.id = p.severity = p.pattern = p.resolution = ""; },
       "tarnwick: rule missing \"id\" (id=?)"},
      {[](Pattern& p) { p.severity = p.pattern = p.resolution = ""; },
       "tarnwick: rule missing \"severity\" (id=r)"},
      {[](Pattern& p) { p.pattern = p.resolution = ""; },
       "tarnwick: rule missing \"pattern\" (id=r)"},
      {[](Pattern& p) {
         // An uncompilable pattern with an empty resolution still reports the missing text, so
         // required texts are checked before the regex is compiled.
         p.resolution = "";
         p.pattern = "(";
       },
       "tarnwick: rule missing \"resolution\" (id=r)"},
  };
  for (const Step& step : steps) {
    Pattern p = valid_rule();
    step.change(p);
    EXPECT_EQ(validate_rule(p).error(), step.message);
  }
  Pattern bad = valid_rule();
  bad.pattern = "(";
  auto error = validate_rule(bad);
  ASSERT_FALSE(error);
  // Only the prefix is compared because the rest of the message is the regex library's own
  // position text.
  EXPECT_TRUE(error.error().starts_with("tarnwick: bad regex: Parsing error at position "))
      << error.error();
  // `matchIn` takes three words; anything else names the rule and the accepted words.
  for (const char* word : {"code", "comments", "anywhere"}) {
    Pattern p = valid_rule();
    p.match_in = word;
    EXPECT_TRUE(validate_rule(p)) << word;
  }
  Pattern region = valid_rule();
  // Near-miss words are rejected, not normalised.
  region.match_in = "comment";
  EXPECT_EQ(validate_rule(region).error(),
            "tarnwick: rule has bad \"matchIn\" value \"comment\" (id=r): use \"code\", "
            "\"comments\" or \"anywhere\"");
  // Empty documentation texts are fine.
  Pattern bare = valid_rule();
  // title, category and description are not required texts.
  bare.title = bare.category = bare.description = "";
  EXPECT_TRUE(validate_rule(bare));
}

}  // namespace
}  // namespace tarnwick
