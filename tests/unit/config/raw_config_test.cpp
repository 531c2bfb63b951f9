/*
 * Checks parse_raw_config, which reads TOML text into RawConfig without resolving paths or
 * applying defaults. Optional fields distinguish an absent key from an empty one, and strings and
 * lists are kept exactly as written. A wrong type fails with the key, the expected type, the found
 * type and the line. Errors raised by the TOML reader itself carry a line and a column. Checker
 * tables are kept as JSON text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/config/raw_config.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// On failure the failure is recorded and an empty RawConfig is returned, so the caller's checks
// still run.
RawConfig parse_ok(std::string_view text) {
  auto raw = parse_raw_config(text);
  EXPECT_TRUE(raw.has_value()) << raw.error();
  return raw.value_or(RawConfig{});
}

// Optional keys stay unset, while plain list fields such as baseline and rules are simply empty.
TEST(RawConfig, EmptyDocumentLeavesEveryKeyAbsent) {
  RawConfig raw = parse_ok("");
  EXPECT_FALSE(raw.roots);
  EXPECT_FALSE(raw.exts);
  EXPECT_FALSE(raw.skip_dirs);
  EXPECT_TRUE(raw.baseline.empty());
  EXPECT_TRUE(raw.rules.empty());
  EXPECT_FALSE(raw.ast_rules);
  EXPECT_TRUE(raw.checkers.empty());
  EXPECT_FALSE(raw.gate);
  EXPECT_FALSE(raw.suppressions);
  EXPECT_FALSE(raw.fixtures);
  EXPECT_FALSE(raw.checker_concurrency);
  EXPECT_TRUE(raw.ux.empty());
}

// The unknown lowercase key skipdirs is ignored at the top level. Under [ux], booleans and strings
// are kept and any other type becomes of_other. A keyed checker table becomes a JSON object with
// its date turned into a string, and a bare checker value keeps its JSON text, such as "true". A
// [checkers] header after its sub-tables is accepted.
TEST(RawConfig, ReadsEveryKeyAsWritten) {
  RawConfig raw = parse_ok(R"(
roots = ["src", " app ", "src"]
exts = []
skipDirs = ["vendor"]
baseline = ["no-stubs", "as-any"]
stack = ["react"]
rules = ["./rules/team.json"]
astRules = "./rules/ast"
astDisable = ["no-empty-catch"]
suppressions = "../shared/suppressions.json"
fixtures = "./fixtures"
checkerConcurrency = 0
skipdirs = 42

[gate]
file = ["critical"]

[ux]
a11y = true
taste = "advisory"
layout = false
feedback = 3

[checkers.tsc]

[checkers.jscpd]
minTokens = 70
paths = ["a", 1]
since = 1979-05-27

[checkers]
knip = true
)");
  ASSERT_TRUE(raw.roots);
  EXPECT_THAT(*raw.roots, ElementsAre("src", " app ", "src"));  // neither trimmed nor de-duplicated
  ASSERT_TRUE(raw.exts);
  EXPECT_TRUE(raw.exts->empty());
  EXPECT_THAT(raw.skip_dirs.value_or(std::vector<std::string>{}), ElementsAre("vendor"));
  EXPECT_THAT(raw.baseline, ElementsAre("no-stubs", "as-any"));
  EXPECT_THAT(raw.stack, ElementsAre("react"));
  EXPECT_THAT(raw.rules, ElementsAre("./rules/team.json"));
  EXPECT_EQ(raw.ast_rules, "./rules/ast");
  EXPECT_THAT(raw.ast_disable, ElementsAre("no-empty-catch"));
  EXPECT_EQ(raw.suppressions, "../shared/suppressions.json");
  EXPECT_EQ(raw.fixtures, "./fixtures");
  EXPECT_EQ(raw.checker_concurrency, 0u);
  ASSERT_TRUE(raw.gate);
  EXPECT_THAT(raw.gate->file, ElementsAre("critical"));
  EXPECT_TRUE(raw.gate->staged.empty());

  EXPECT_EQ(raw.ux.at("a11y"), UxSetting::of_flag(true));
  EXPECT_EQ(raw.ux.at("taste"), UxSetting::of_text("advisory"));
  EXPECT_EQ(raw.ux.at("layout"), UxSetting::of_flag(false));
  EXPECT_EQ(raw.ux.at("feedback"), UxSetting::of_other());

  EXPECT_EQ(raw.checkers.at("tsc"), "{}");
  EXPECT_EQ(raw.checkers.at("knip"), "true");
  EXPECT_EQ(
      nlohmann::json::parse(raw.checkers.at("jscpd")),
      nlohmann::json::parse(R"({"minTokens": 70, "paths": ["a", 1], "since": "1979-05-27"})"));
}

// The accepted range is 0 to 4294967295 inclusive. Integers outside it report their value, and any
// other type reports its type name.
TEST(RawConfig, ConcurrencyRange) {
  EXPECT_EQ(parse_ok("checkerConcurrency = 4294967295").checker_concurrency, 4294967295u);
  struct Case {
    const char* text;
    const char* found;
  };
  for (const Case& c : {Case{"checkerConcurrency = -1", "found -1"},
                        Case{"checkerConcurrency = 4294967296", "found 4294967296"},
                        Case{"checkerConcurrency = 3.0", "found float"},
                        Case{"checkerConcurrency = \"3\"", "found string"}}) {
    auto raw = parse_raw_config(c.text);
    ASSERT_FALSE(raw) << c.text;
    EXPECT_EQ(raw.error(), std::string("`checkerConcurrency` must be a whole number from 0 to "
                                       "4294967295, ") +
                               c.found + " (line 1)");
  }
}

TEST(RawConfig, WrongTypesNameTheKeyAndTheExpectedType) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"roots = \"src\"", "`roots` must be an array of strings, found string (line 1)"},
      {"exts = [\".ts\", 5]", "`exts[1]` must be a string, found integer (line 1)"},
      {"skipDirs = {}", "`skipDirs` must be an array of strings, found table (line 1)"},
      {"baseline = [[\"a\"]]", "`baseline[0]` must be a string, found array (line 1)"},
      {"stack = true", "`stack` must be an array of strings, found boolean (line 1)"},
      {"rules = 1.5", "`rules` must be an array of strings, found float (line 1)"},
      {"astRules = [\"a\"]", "`astRules` must be a string, found array (line 1)"},
      {"astDisable = \"x\"", "`astDisable` must be an array of strings, found string (line 1)"},
      {"checkers = [\"tsc\"]", "`checkers` must be a table, found array (line 1)"},
      {"gate = \"strict\"", "`gate` must be a table, found string (line 1)"},
      {"\n[gate]\nstaged = \"high\"",
       "`gate.staged` must be an array of strings, found string (line 3)"},
      {"suppressions = 1", "`suppressions` must be a string, found integer (line 1)"},
      {"fixtures = 1979-05-27", "`fixtures` must be a string, found date (line 1)"},
      {"ux = true", "`ux` must be a table, found boolean (line 1)"},
  };
  for (const Case& c : cases) {
    auto raw = parse_raw_config(c.text);
    ASSERT_FALSE(raw) << c.text;
    EXPECT_EQ(raw.error(), c.error) << c.text;
  }
}

// Unknown gate keys are listed in document order, followed by the accepted keys. An empty [gate]
// is still present, with both lists empty.
TEST(RawConfig, GateAcceptsOnlyFileAndStaged) {
  auto raw = parse_raw_config("[gate]\nstaged = []\nscan = [\"high\"]\nfiles = []\n");
  ASSERT_FALSE(raw);
  EXPECT_EQ(raw.error(), "unexpected keys in table: scan, files, available keys: file, staged");

  RawConfig empty_gate = parse_ok("[gate]\n");
  ASSERT_TRUE(empty_gate.gate);
  EXPECT_TRUE(empty_gate.gate->file.empty());
  EXPECT_TRUE(empty_gate.gate->staged.empty());
}

TEST(RawConfig, InvalidTomlGivesTheReadersErrorWithPosition) {
  for (const char* text : {"roots = [\"src\"", "roots = ", "= 1", "[gate]\n[gate]\n"}) {
    auto raw = parse_raw_config(text);
    ASSERT_FALSE(raw) << text;
    EXPECT_THAT(raw.error(), HasSubstr("(line ")) << text;
  }
  auto raw = parse_raw_config("a = 1\nb = 2\nb = 3\n");
  ASSERT_FALSE(raw);
  EXPECT_THAT(raw.error(), HasSubstr("(line 3, column"));
}

// Characters outside ASCII belong in strings and comments only. Elsewhere the TOML library's
// character tests reached code marked unreachable (found by the configuration fuzz harness; the
// sanitizer build of this suite reports it); now they are a parse error with a position like any
// other.
TEST(RawConfig, CharactersOutsideAsciiOnlyInStringsAndComments) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: parses
  } cases[] = {
      {"\xC3\xA9 = 1\n", "(line 1, column "},
      {"roots = [\"src\"] \xC3\xA9\n", "(line 1, column "},
      {"# caf\xC3\xA9\nfixtures = \"x\"\xEF\xBB\x9F\n", "(line 2, column "},
      {"skipDirs = 1[\"a\xCB\xB5\"]\n", "(line 1, column "},
      {"# caf\xC3\xA9 \"\nroots = [\"\xC3\xA9\", 'caf\xC3\xA9', \"a\\\"\xC3\xA9\"]\n", nullptr},
  };
  // Non-ASCII bytes in a key, after a value, or after a value on the line following a comment fail
  // with a column. Inside basic, literal and escaped-quote strings and inside comments they parse.
  for (const auto& c : cases) {
    auto raw = parse_raw_config(c.text);
    if (c.error == nullptr) {
      EXPECT_TRUE(raw) << c.text << (raw ? "" : raw.error());
      continue;
    }
    ASSERT_FALSE(raw) << c.text;
    EXPECT_THAT(raw.error(), HasSubstr(c.error)) << c.text;
  }
}

TEST(RawConfig, ValidTomlWithAModuleExportStringIsStillTomlHere) {
  // Legacy detection is the loader's business; the reader only sees TOML.
  EXPECT_THAT(parse_ok("fixtures = \"export default {}\"").fixtures.value_or(""),
              StartsWith("export default"));
}

}  // namespace
}  // namespace tarnwick
