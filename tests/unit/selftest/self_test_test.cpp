/*
 * Tests self-test support: canonical_json_text, which normalises JSON text; the parser fixture
 * table and each row's parse function; and run_self_test, which writes FAIL lines for rules and
 * fixtures and returns an exit status.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "core/config/loaded_config.h"
#include "core/platform/output.h"
#include "core/selftest/parser_fixtures.h"
#include "core/selftest/self_test.h"

namespace tarnwick {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Keys are sorted and whitespace is removed, but number spelling is kept, so 1 and 1.0 differ.
// UTF-8 text passes through unescaped. Malformed or empty input gives nullopt.
TEST(CanonicalJson, KeyOrderAndWhiteSpaceDoNotMatterNumberFormDoes) {
  EXPECT_EQ(canonical_json_text(R"( [ {"b": 1, "a": {"d": [true, null], "c": "x"}} ] )"),
            R"([{"a":{"c":"x","d":[true,null]},"b":1}])");
  EXPECT_EQ(canonical_json_text(R"({"line": 1})"), canonical_json_text(R"({ "line":1 })"));
  EXPECT_NE(canonical_json_text(R"({"line": 1})"), canonical_json_text(R"({"line": 1.0})"));
  EXPECT_EQ(canonical_json_text(R"({"line": 1.0})"), R"({"line":1.0})");
  EXPECT_EQ(canonical_json_text("\"caf\xc3\xa9\""), "\"caf\xc3\xa9\"");
  EXPECT_EQ(canonical_json_text("[1,"), std::nullopt);
  EXPECT_EQ(canonical_json_text(""), std::nullopt);
}

// Rows appear in the order the self-test reports them, each as name, input file and expected file.
TEST(ParserFixtures, RowsInReportOrder) {
  std::vector<std::string> rows;
  for (const ParserFixture& f : parser_fixtures()) {
    rows.push_back(fmt::format("{} {} {}", f.name, f.input, f.expected));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "tsc tsc.txt tsc.expected.json",
                      "knip knip.json knip.expected.json",
                      "jscpd jscpd.json jscpd.expected.json",
                      "depcruise depcruise.json depcruise.expected.json",
                      "type-coverage type-coverage.txt type-coverage.expected.json",
                      "shellcheck shellcheck.json shellcheck.expected.json",
                      "actionlint actionlint.json actionlint.expected.json",
                      "typos typos.jsonl typos.expected.json",
                  }));
}

TEST(ParserFixtures, DocumentsHoldExactlyTheRecordFields) {
  // Finds a fixture by name and runs its parse. An unknown name gives the error "no row".
  auto parse = [](std::string_view name, std::string_view input) {
    for (const ParserFixture& f : parser_fixtures()) {
      if (f.name == name) return f.parse(input);
    }
    return std::expected<std::string, std::string>(std::unexpected("no row"));
  };
  // An indented continuation line is joined into the message with a space. "error TS5083: gone"
  // has no file location and is dropped.
  EXPECT_EQ(parse("tsc", "src/a.ts(3,5): error TS2322: Bad.\n  More.\nerror TS5083: gone\n"),
            R"([{"code":"TS2322","file":"src/a.ts","line":3,"message":"Bad. More."}])");
  // A path starting "/repo/" loses that prefix, while the other absolute path is kept whole.
  EXPECT_EQ(
      parse("type-coverage", "/repo/src/a.ts:7:2: x\n/other/b.ts:1:1: y\n"),
      R"([{"file":"src/a.ts","line":7,"name":"x"},{"file":"/other/b.ts","line":1,"name":"y"}])");
  // path becomes file, line_num becomes line, and type is dropped.
  EXPECT_EQ(
      parse("typos", R"({"type":"typo","path":"a.md","line_num":2,"typo":"teh","corrections":[]})"),
      R"([{"corrections":[],"file":"a.md","line":2,"typo":"teh"}])");
  // Empty output parses to an empty array rather than an error.
  EXPECT_EQ(parse("shellcheck", ""), "[]");
  // Output that is not JSON is reported with the reader's position in the whole text.
  EXPECT_EQ(parse("knip", "{\n  \"files\": [,]\n}"),
            std::unexpected(std::string("expected value at line 2 column 13")));
  EXPECT_EQ(parse("typos", "\n{\"type\":\"typo\"}\n  {]\n"),
            std::unexpected(std::string("key must be a string at line 3 column 4")));
}

// The broken pattern fails to compile, so its negative canaries are never run. The runaway pattern
// exercises the backtracking limit. Either failure makes the exit status 1.
TEST(SelfTestRules, InvalidPatternSkipsItsNegativeCanaries) {
  LoadedConfig config;
  // A nonexistent configuration directory guarantees the parser fixtures cannot be found.
  config.config_dir = "/nonexistent/.tarnwick";
  Pattern broken;
  broken.id = "broken";
  broken.pattern = "(";
  broken.canary = "(";
  broken.negative_canary = {"x", "y"};
  Pattern limit;
  limit.id = "runaway";
  limit.pattern = "(a+)+$";
  // Forty a's followed by '!' make (a+)+$ backtrack heavily before failing.
  limit.canary = std::string(40, 'a') + "!";
  config.rules = {broken, limit};
  std::string err;
  EXPECT_EQ(run_self_test(config, platform::Writer::to_buffer(err)), 1);
  EXPECT_THAT(err, HasSubstr("FAIL broken: regex invalid: Parsing error at position"));
  EXPECT_THAT(err, Not(HasSubstr("broken (negative)")));
  // The backtracking limit counts as no match.
  EXPECT_THAT(err, HasSubstr("FAIL runaway: canary not matched: " + std::string(40, 'a') + "!\n"));
  // With no fixtures directory configured, the parser fixtures are looked up beside the
  // configuration.
  EXPECT_THAT(err, HasSubstr("FAIL parser tsc: fixture missing\n"));
}

}  // namespace
}  // namespace tarnwick
