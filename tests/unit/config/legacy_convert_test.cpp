/*
 * Checks convert_legacy_config, which turns a parsed JSON export of an older config into TOML text
 * plus the string rule paths it moved aside. It also checks toml_value, which spells a single JSON
 * value in TOML. Output keys follow a fixed order, and defaults are filled in for missing or
 * mistyped values. Members of the wrong type are dropped rather than rejected; only a non-object
 * top level is an error. Converted text is fed back through load_config_from_text to show that it
 * loads.
 */
#include "core/config/legacy_convert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/config/load_config.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using Json = nlohmann::json;

// On failure the failure is recorded and an empty string is returned, so each caller's find checks
// fail instead of dereferencing an error.
std::string convert(std::string_view json_text) {
  auto converted = convert_legacy_config(Json::parse(json_text));
  EXPECT_TRUE(converted.has_value());
  return converted ? converted->toml : std::string();
}

// Even an empty export writes every defaulted key. The empty roots array loads as the default
// "src".
TEST(LegacyConvert, EmptyExportGivesDefaultsThatLoad) {
  const std::string toml = convert("{}");
  EXPECT_EQ(toml,
            "roots = []\n"
            "baseline = []\n"
            "rules = []\n"
            "astRules = \"./rules/ast\"\n"
            "astDisable = []\n"
            "suppressions = \"./suppressions.json\"\n"
            "fixtures = \"./fixtures\"\n"
            "\n"
            "[gate]\n"
            "file = [\"critical\", \"high\"]\n"
            "staged = [\"critical\", \"high\"]\n");
  auto loaded = load_config_from_text(toml);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_THAT(loaded->root_texts, ElementsAre("src"));
}

// Non-string members of roots and rules are dropped. String rules move to legacy_rules and rules
// is written empty. Mistyped fixtures and the string-valued gate.staged fall back to their
// defaults. The empty stack list is left out while the empty exts list is kept. Under [ux] only
// string values survive, and keys are sorted. A checker set to true becomes an empty table, while
// false or a number is left out. Inside an object table, null becomes "null" and nested objects
// become JSON text.
TEST(LegacyConvert, FullExportInKeyOrder) {
  auto converted = convert_legacy_config(Json::parse(R"({
    "roots": ["src", 7, "lib"],
    "exts": [".ts"],
    "skipDirs": [],
    "baseline": ["no-stubs"],
    "stack": [],
    "rules": ["./rules/a.mjs", {"x": 1}, "./rules/b.mjs"],
    "astRules": "./ast",
    "astDisable": ["no-console"],
    "suppressions": "C:\\cfg\\\"s\".json",
    "fixtures": 12,
    "checkerConcurrency": 2,
    "ux": {"taste": "advisory", "a11y": true, "cls": "high"},
    "checkers": {"tsc": true, "knip": false, "jscpd": {"minTokens": 50, "paths": ["a", null],
                 "ratio": 0.25, "opts": null, "nested": {"b": 1, "a": [true]}}, "typos": 3},
    "gate": {"file": ["critical"], "staged": "high"}
  })"));
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->toml,
            "roots = [\"src\", \"lib\"]\n"
            "exts = [\".ts\"]\n"
            "skipDirs = []\n"
            "baseline = [\"no-stubs\"]\n"
            "rules = []\n"
            "astRules = \"./ast\"\n"
            "astDisable = [\"no-console\"]\n"
            "suppressions = \"C:\\\\cfg\\\\\\\"s\\\".json\"\n"
            "fixtures = \"./fixtures\"\n"
            "checkerConcurrency = 2\n"
            "\n"
            "[ux]\n"
            "cls = \"high\"\n"
            "taste = \"advisory\"\n"
            "\n"
            "[checkers.jscpd]\n"
            "minTokens = 50\n"
            "nested = \"{\\\"a\\\":[true],\\\"b\\\":1}\"\n"
            "opts = \"null\"\n"
            "paths = [\"a\", \"null\"]\n"
            "ratio = 0.25\n"
            "\n"
            "[checkers.tsc]\n"
            "\n"
            "[gate]\n"
            "file = [\"critical\"]\n"
            "staged = [\"critical\", \"high\"]\n");
  EXPECT_THAT(converted->legacy_rules, ElementsAre("./rules/a.mjs", "./rules/b.mjs"));
  auto loaded = load_config_from_text(converted->toml);
  ASSERT_TRUE(loaded) << loaded.error();
  // Checker tables are stored as JSON text after loading, so the ratio reads back as the number
  // 0.25.
  EXPECT_EQ(nlohmann::json::parse(loaded->checker_tables.at("jscpd")).at("ratio"), 0.25);
}

// The key is written only for a number with no fractional part that is not negative. So 4.0 is
// written as 4, while -1, 2.5 and the string "3" are left out.
TEST(LegacyConvert, CheckerConcurrencyOnlyWhenANonNegativeWholeNumber) {
  struct Case {
    const char* value;
    const char* line;  // "" when the key is left out
  } cases[] = {{"0", "checkerConcurrency = 0\n"},
               {"4.0", "checkerConcurrency = 4\n"},
               {"-1", ""},
               {"2.5", ""},
               {"\"3\"", ""}};
  for (const Case& c : cases) {
    std::string toml = convert(std::string(R"({"checkerConcurrency": )") + c.value + "}");
    bool present = toml.find("checkerConcurrency") != std::string::npos;
    EXPECT_EQ(present, *c.line != '\0') << c.value;
    if (*c.line != '\0') {
      EXPECT_NE(toml.find(c.line), std::string::npos) << c.value;
    }
  }
}

// The [ux] header depends only on the value being a non-empty object. An empty object or an array
// gives no header at all.
TEST(LegacyConvert, UxHeaderOnlyForANonEmptyObject) {
  EXPECT_EQ(convert(R"({"ux": {}})").find("[ux]"), std::string::npos);
  EXPECT_EQ(convert(R"({"ux": ["taste"]})").find("[ux]"), std::string::npos);
  // A member of another type is dropped but the table header stays.
  EXPECT_NE(convert(R"({"ux": {"a11y": true}})").find("\n[ux]\n\n[gate]"), std::string::npos);
}

// An array, null, a string or a number at the top level all give the same error text.
TEST(LegacyConvert, NonObjectExportIsRefused) {
  for (const char* text : {"[]", "null", "\"config\"", "3"}) {
    auto converted = convert_legacy_config(Json::parse(text));
    ASSERT_FALSE(converted) << text;
    EXPECT_EQ(converted.error(), "legacy config export is not an object");
  }
}

// Doubles with a whole value lose the decimal point (3.0 gives 3). Very small and very large
// doubles are written in plain decimal, not exponent form. The largest unsigned 64-bit value stays
// exact. Null and objects become quoted JSON text.
TEST(TomlValue, Spellings) {
  struct Case {
    Json value;
    const char* toml;
  };
  const Case cases[] = {
      {Json(true), "true"},
      {Json(-42), "-42"},
      {Json(18446744073709551615ull), "18446744073709551615"},
      {Json(3.0), "3"},
      {Json(-0.5), "-0.5"},
      {Json(0.1), "0.1"},
      {Json(1e-7), "0.0000001"},
      {Json(1e21), "1000000000000000000000"},
      {Json("a\\b\"c\n"), "\"a\\\\b\\\"c\n\""},  // only backslash and quote are escaped
      {Json::array({1, "x", Json::array()}), "[1, \"x\", []]"},
      {Json(nullptr), "\"null\""},
      {Json::object({{"k", "v"}}), "\"{\\\"k\\\":\\\"v\\\"}\""},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_value(c.value), c.toml) << c.value.dump();
}

}  // namespace
}  // namespace tarnwick
