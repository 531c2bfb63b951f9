/*
 * Tests the knip dead-code checker. parse_knip_output reads either report layout into KnipRecords
 * of issue type, file, name and line. knip_violation turns one record into a violation whose
 * message and resolution depend on the type. detect_knip and run_knip need a local program plus a
 * knip configuration before running it with the JSON reporter. Bad output and start failures come
 * back as errors, while a missing program gives neither errors nor violations.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "tests/support/tools.h"
#include "tests/unit/checkers/stand_in.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::TempProject;

// knip 5 lists unused files at the top; knip 6 puts them into the issues. The fixture project has
// one unused file, three unused exports and one duplicated export either way.
TEST(KnipParse, RecordedReportsOfBothLayouts) {
  // Duplicate findings keep their raw JSON array as the name, with sorted keys and no spaces; the
  // two layouts differ only in the positions.
  const std::string duplicates_5 =
      R"([{"col":1,"line":1,"name":"formatCents","pos":0},{"col":15,"line":10,"name":"default","pos":227}])";
  const std::string duplicates_6 =
      R"([{"col":17,"line":1,"name":"formatCents","pos":16},{"col":16,"line":10,"name":"default","pos":228}])";
  struct Case {
    const char* recorded;
    std::string duplicates;
  };
  for (const Case& c :
       {Case{"knip-5.88.1.json", duplicates_5}, Case{"knip-6.55.0.json", duplicates_6}}) {
    auto records = parse_knip_output(testing::recorded_output(c.recorded));
    ASSERT_TRUE(records) << c.recorded << ": " << records.error();
    EXPECT_THAT(*records, ElementsAre(KnipRecord{"files", "src/old.ts", "src/old.ts", 1},
                                      KnipRecord{"exports", "src/orders.ts", "sample", 8},
                                      KnipRecord{"exports", "src/util.ts", "unusedHelper", 5},
                                      KnipRecord{"exports", "src/util.ts", "formatMoney", 9},
                                      KnipRecord{"exports", "src/util.ts", "default", 10},
                                      KnipRecord{"duplicates", "src/util.ts", c.duplicates, 1}))
        << c.recorded;
  }
}

TEST(KnipParse, ItemShapes) {
  auto records = parse_knip_output(R"({
    "files": ["src/a.ts", 7, "src/a.ts"],
    "issues": [
      {"file": "src/b.ts",
       "files": [{"name": "src/a.ts"}, {"name": "src/c.ts"}, "src/d.ts"],
       "types": [{"name": "Props", "line": 4294967298}, {"line": -1, "kind": "x"}],
       "dependencies": ["left-pad", 3],
       "exports": {"not": "an array"}},
      {"unlisted": [{"name": "lodash", "line": 2}]},
      "not an issue"
    ]})");
  // Records come out grouped by type in a fixed order rather than JSON order: top-level files
  // first, then each issue's files, dependencies and types, then the next issue. Repeated and
  // non-string files are dropped, and inside an issue only objects with a name add a file, so
  // src/d.ts gives nothing.
  ASSERT_TRUE(records) << records.error();
  // Items that are not objects, or have no name, use their compact JSON text with sorted keys as
  // the name. A line of 4294967298, which is 2^32 + 2, comes out as 2, and a negative line becomes
  // 1. An issue without a file gives an empty file, and an exports value that is not an array adds
  // nothing, nor does an issue that is not an object.
  EXPECT_THAT(*records, ElementsAre(KnipRecord{"files", "src/a.ts", "src/a.ts", 1},
                                    KnipRecord{"files", "src/c.ts", "src/c.ts", 1},
                                    KnipRecord{"dependencies", "src/b.ts", "\"left-pad\"", 1},
                                    KnipRecord{"dependencies", "src/b.ts", "3", 1},
                                    KnipRecord{"types", "src/b.ts", "Props", 2},
                                    KnipRecord{"types", "src/b.ts", R"({"kind":"x","line":-1})", 1},
                                    KnipRecord{"unlisted", "", "lodash", 2}));
  // Documents without a files array or an issues array hold nothing, which is not an error.
  for (const char* none : {"[]", "{}", "\"text\"", R"({"files": "x", "issues": {}})"}) {
    auto empty = parse_knip_output(none);
    ASSERT_TRUE(empty) << none;
    EXPECT_THAT(*empty, IsEmpty()) << none;
  }
  // Output that is not JSON at all is a parse error.
  auto bad = parse_knip_output("Unexpected error: ENOENT\n");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error(), StartsWith("knip JSON parse error: "));
}

TEST(KnipViolation, MessageAndResolutionByType) {
  TempProject dir;
  dir.write("src/a.ts", "const a = 1;\nexport function render() {}\n");
  EXPECT_EQ(
      knip_violation(dir.path(), KnipRecord{"files", "src/a.ts", "src/a.ts", 1}),
      (Violation{"knip-files", "high", "dead-code", "src/a.ts", 1, "", "unused file: src/a.ts",
                 "Delete the unused file (or wire it in if it was meant to be used).",
                 "checker:knip"}));
  Violation exported = knip_violation(dir.path(), KnipRecord{"exports", "src/a.ts", "render", 2});
  EXPECT_EQ(exported.id, "knip-exports");
  // Other types quote the source line that the record points to.
  EXPECT_EQ(exported.full_line, "export function render() {}");
  EXPECT_EQ(exported.text, "unused exports: render");
  EXPECT_EQ(exported.resolution,
            "Remove the unused export (or its consumer was deleted by mistake).");
  struct Case {
    const char* type;
    const char* resolution;
  };
  for (const Case& c :
       {Case{"types", "Remove the unused exported type."},
        Case{"dependencies", "Uninstall the unused dependency."},
        Case{"devDependencies", "Uninstall the unused devDependency."},
        Case{"unlisted", "Add the dependency to package.json (it is imported but unlisted)."},
        Case{"duplicates", "Deduplicate the export."},
        Case{"enumMembers", "Fix the knip finding."}}) {
    // A type without its own resolution, such as enumMembers, gets the generic one.
    EXPECT_EQ(knip_violation(dir.path(), KnipRecord{c.type, "src/a.ts", "x", 1}).resolution,
              c.resolution)
        << c.type;
  }
  Violation long_name =
      knip_violation(dir.path(), KnipRecord{"duplicates", "src/a.ts", std::string(200, 'n'), 1});
  // The message is cut to 90 characters: the 19 of the prefix plus 71 of the name.
  EXPECT_EQ(long_name.text, "unused duplicates: " + std::string(71, 'n'));
}

class KnipRun : public ::testing::Test {
 protected:
  std::string detect() const {
    Availability a = detect_knip(dir_.config(), CheckerTable("{}"));
    // Returns the word available or the reason, so each detection step compares as one string.
    return a.available ? "available" : a.reason;
  }
  CheckerOutput run() const {
    // An empty staged list is enough here; the run below still reports the unused file that knip
    // lists.
    return run_knip(dir_.config(), CheckerTable("{}"), CheckScope{"staged", {}});
  }
  TempProject dir_;
};

TEST_F(KnipRun, DetectNeedsTheLocalProgramAndAConfiguration) {
  // The program alone is not enough. Detection needs either a knip key in a package.json object or
  // a knip config file, and a config file still counts when package.json does not parse.
  EXPECT_EQ(detect(), "no local knip binary");
  testing::stand_in(dir_, "node_modules/.bin/knip", "echo '{}'\n");
  EXPECT_EQ(detect(), "no knip config");
  dir_.write("package.json", R"({"name": "x"})");
  EXPECT_EQ(detect(), "no knip config");
  dir_.write("package.json", R"([{"knip": {}}])");
  EXPECT_EQ(detect(), "no knip config");
  dir_.write("package.json", R"({"name": "x", "knip": {"entry": ["src/main.ts"]}})");
  EXPECT_EQ(detect(), "available");
  dir_.write("package.json", "{broken");
  dir_.write("knip.config.ts", "export default {};\n");
  EXPECT_EQ(detect(), "available");
}

TEST_F(KnipRun, ReportAndBadOutput) {
  testing::stand_in(dir_, "node_modules/.bin/knip",
                    R"(echo '{"files":["src/old.ts"],"issues":[]}'; exit 1
)");
  CheckerOutput out = run();
  EXPECT_THAT(out.errors, IsEmpty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].text, "unused file: src/old.ts");
  // Exit 1 is not an error here; the arguments ask for the JSON reporter and --no-exit-code.
  EXPECT_EQ(dir_.read("node_modules/.bin/knip.args"), "--reporter\njson\n--no-exit-code\n");

  testing::stand_in(dir_, "node_modules/.bin/knip", "echo 'ERROR: Unable to find config'\n");
  CheckerOutput garbage = run();
  ASSERT_EQ(garbage.errors.size(), 1u);
  EXPECT_THAT(garbage.errors[0], StartsWith("knip JSON parse error: "));
  EXPECT_THAT(garbage.violations, IsEmpty());

  ::chmod(dir_.file("node_modules/.bin/knip").c_str(), 0644);
  // Without the execute bit, the program cannot start and the error carries the knip failed
  // prefix.
  CheckerOutput unstartable = run();
  ASSERT_EQ(unstartable.errors.size(), 1u);
  EXPECT_THAT(unstartable.errors[0], StartsWith("knip failed: "));

  ::unlink(dir_.file("node_modules/.bin/knip").c_str());
  // A removed program gives neither errors nor violations.
  CheckerOutput vanished = run();
  EXPECT_THAT(vanished.errors, IsEmpty());
  EXPECT_THAT(vanished.violations, IsEmpty());
}

}  // namespace
}  // namespace tarnwick
