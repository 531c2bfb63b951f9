/*
 * Tests the jscpd duplicate-code checker along its whole path. parse_jscpd_report turns the JSON
 * report into JscpdRecords holding both files, their line ranges and the clone length.
 * jscpd_violations places each record on the side the scope asks for, and jscpd_arguments builds
 * the command line. run_jscpd runs the local program into a private report directory and reads the
 * report back. Failures to start, produce, read or parse the report come back as errors rather
 * than violations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/platform/files.h"
#include "tests/support/tools.h"
#include "tests/unit/checkers/stand_in.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::TempProject;

TEST(JscpdParse, RecordedReport) {
  // jscpd 5.3.2 with --absolute on the fixture project, copied to /tmp/ts-fixture.
  auto records = parse_jscpd_report(testing::recorded_output("jscpd-5.3.2-report.json"));
  ASSERT_TRUE(records) << records.error();
  EXPECT_THAT(*records,
              ElementsAre(JscpdRecord{"/tmp/ts-fixture/src/orders.ts",
                                      "/tmp/ts-fixture/src/prices.ts", 15, 23, 3, 11, 9}));
}

TEST(JscpdParse, PositionsFallBackToLocations) {
  // Without numeric start and end, the line of startLoc and endLoc is used, and a negative or
  // missing position becomes 1.
  auto records = parse_jscpd_report(R"({"duplicates": [
    {"firstFile": {"name": "a.ts", "startLoc": {"line": 4}, "endLoc": {"line": 9}},
     "secondFile": {"name": "b.ts", "start": -2, "end": 7}, "lines": 6},
    {"firstFile": "a.ts", "lines": -1},
    7
  ]})");
  ASSERT_TRUE(records) << records.error();
  // A firstFile that is not an object gives empty names, a negative lines count gives 0, and the
  // bare 7 is not a duplicate, so it is skipped.
  EXPECT_THAT(*records, ElementsAre(JscpdRecord{"a.ts", "b.ts", 4, 9, 1, 7, 6},
                                    JscpdRecord{"", "", 1, 1, 1, 1, 0}));
  // A document without a duplicates array is an empty report, not an error.
  for (const char* none : {"{}", "[]", R"({"duplicates": {}})"}) {
    auto empty = parse_jscpd_report(none);
    ASSERT_TRUE(empty) << none;
    EXPECT_THAT(*empty, IsEmpty());
  }
  auto bad = parse_jscpd_report("{\"duplicates\": [\n  {\"firstFile\": }]}");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error(), StartsWith("jscpd JSON parse error: "));
  EXPECT_THAT(bad.error(), ::testing::HasSubstr(" at line 2 column "));
}

// The clone of the fixture project, both ways round, as each kind of run sees it.
TEST(JscpdViolations, SideFollowsTheScope) {
  TempProject dir;
  dir.write("src/a.ts", std::string(9, '\n') + "const a = 1;\n");
  const std::vector<JscpdRecord> records = {
      {dir.file("src/a.ts"), "./src/b.ts", 10, 20, 30, 40, 11}};
  auto sides = [&](const CheckScope& scope) {
    std::vector<std::string> out;
    for (const Violation& v : jscpd_violations(dir.path(), records, scope)) {
      out.push_back(v.file + ":" + std::to_string(v.line) + " " + v.text);
    }
    return out;
  };
  EXPECT_THAT(sides(CheckScope{"staged", {"src/b.ts"}}),
              ElementsAre("src/b.ts:30 duplicates src/a.ts:10-20 (11 lines)"));
  EXPECT_THAT(sides(CheckScope{"staged", {"src/a.ts", "src/b.ts"}}),
              ElementsAre("src/a.ts:10 duplicates src/b.ts:30-40 (11 lines)"));
  EXPECT_THAT(sides(CheckScope{"full", {}}),
              ElementsAre("src/a.ts:10 duplicates src/b.ts:30-40 (11 lines)"));
  // Neither file is in the file scope, and an empty staged list has nothing to report on.
  EXPECT_THAT(sides(CheckScope{"file", {"src/c.ts"}}), IsEmpty());
  EXPECT_THAT(sides(CheckScope{"staged", {}}), IsEmpty());

  std::vector<Violation> full = jscpd_violations(dir.path(), records, CheckScope{"full", {}});
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0], (Violation{"jscpd-clone", "high", "duplication", "src/a.ts", 10,
                                "const a = 1;", "duplicates src/b.ts:30-40 (11 lines)",
                                "Extract a shared util / import the existing implementation.",
                                "checker:jscpd"}));
}

TEST(JscpdArguments, RootsThresholdAndReport) {
  TempProject dir;
  LoadedConfig config = dir.config({"src", "lib"});
  // Roots come first in config order, then the default minimum of 50 tokens and the fixed reporter
  // flags.
  EXPECT_THAT(jscpd_arguments(config, CheckerTable("{}"), "/tmp/r"),
              ElementsAre("src", "lib", "--min-tokens", "50", "--reporters", "json", "--output",
                          "/tmp/r", "--absolute", "--silent"));
  // A negative minTokens and a string minTokens are both ignored in favour of the default. Index 3
  // is the value after --min-tokens only because there are two roots.
  for (const char* ignored : {R"({"minTokens": -5})", R"({"minTokens": "100"})"}) {
    EXPECT_EQ(jscpd_arguments(config, CheckerTable(ignored), "/tmp/r")[3], "50") << ignored;
  }
  EXPECT_EQ(jscpd_arguments(config, CheckerTable(R"({"minTokens": 100})"), "/tmp/r")[3], "100");
}

// Each run writes a new script at node_modules/.bin/jscpd from the given body and runs a full scan
// with an empty table.
class JscpdRun : public ::testing::Test {
 protected:
  CheckerOutput run(std::string_view body) const {
    testing::stand_in(dir_, "node_modules/.bin/jscpd", body);
    return run_jscpd(dir_.config(), CheckerTable("{}"), CheckScope{"full", {}});
  }
  TempProject dir_;
};

// The stand-in writes its report where --output (argument 7 after the roots) points.
TEST_F(JscpdRun, ReportsAndTheirAbsence) {
  EXPECT_EQ(detect_jscpd(dir_.config(), CheckerTable("{}")).reason, "no local jscpd binary");
  CheckerOutput found = run(
      R"(echo '{"duplicates":[{"firstFile":{"name":"src/a.ts","start":1,"end":9},"secondFile":{"name":"src/b.ts","start":2,"end":10},"lines":9}]}' > "$7/jscpd-report.json"
echo 'Found 1 clone'; exit 1
)");
  // Once the program exists, detection succeeds.
  EXPECT_TRUE(detect_jscpd(dir_.config(), CheckerTable("{}")).available);
  // The script exits 1 after writing its report, and the report is still read with no error.
  EXPECT_THAT(found.errors, IsEmpty());
  ASSERT_EQ(found.violations.size(), 1u);
  EXPECT_EQ(found.violations[0].text, "duplicates src/b.ts:2-10 (9 lines)");
  // The report directory is private and goes away with the run.
  std::string report_dir = dir_.read("node_modules/.bin/jscpd.args");
  // The arguments file holds one argument per line, so the report directory is the line just
  // before --absolute.
  report_dir = report_dir.substr(0, report_dir.find("\n--absolute"));
  report_dir = report_dir.substr(report_dir.rfind('\n') + 1);
  EXPECT_THAT(report_dir, ::testing::HasSubstr("tarnwick-jscpd-"));
  EXPECT_FALSE(platform::exists(report_dir));

  // Output only on stderr and no report file give a single fixed error.
  EXPECT_THAT(run("echo 'Error: path does not exist: src' >&2; exit 1\n").errors,
              ElementsAre("jscpd produced no report"));
  CheckerOutput garbage = run("echo 'not json' > \"$7/jscpd-report.json\"\n");
  ASSERT_EQ(garbage.errors.size(), 1u);
  EXPECT_THAT(garbage.errors[0], StartsWith("jscpd JSON parse error: "));
  EXPECT_THAT(garbage.errors[0], ::testing::HasSubstr(" at line 1 column "));
  // A directory in place of the report file makes the read fail.
  CheckerOutput unreadable = run("mkdir \"$7/jscpd-report.json\"\n");
  ASSERT_EQ(unreadable.errors.size(), 1u);
  EXPECT_THAT(unreadable.errors[0], StartsWith("jscpd read error: "));

  ::chmod(dir_.file("node_modules/.bin/jscpd").c_str(), 0644);
  // With the execute bit removed, the run cannot start the program and reports it with the jscpd
  // failed prefix.
  CheckerOutput unstartable = run_jscpd(dir_.config(), CheckerTable("{}"), CheckScope{"full", {}});
  ASSERT_EQ(unstartable.errors.size(), 1u);
  EXPECT_THAT(unstartable.errors[0], StartsWith("jscpd failed: "));
  ::unlink(dir_.file("node_modules/.bin/jscpd").c_str());
  // Once the program is gone, the run reports no errors.
  CheckerOutput vanished = run_jscpd(dir_.config(), CheckerTable("{}"), CheckScope{"full", {}});
  EXPECT_THAT(vanished.errors, IsEmpty());
}

}  // namespace
}  // namespace tarnwick
