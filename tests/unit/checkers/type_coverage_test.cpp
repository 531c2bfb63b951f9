/*
 * Tests the type-coverage checker. parse_type_coverage_output reads "path:line:col name" lines
 * into records, with paths under the project root made relative. detect_type_coverage needs a
 * tsconfig.json and a local node_modules/.bin binary. run_type_coverage runs it with --detail and
 * maps a nonzero exit with findings to violations, and one without findings to an error.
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

// type-coverage 2.30.3 on the fixture project, copied to /tmp/ts-fixture: absolute paths, and a
// summary line that is not a finding.
TEST(TypeCoverageParse, RecordedOutput) {
  EXPECT_THAT(parse_type_coverage_output(testing::recorded_output("type-coverage-2.30.3.txt"),
                                         "/tmp/ts-fixture"),
              ElementsAre(TypeCoverageRecord{"src/db/store.ts", 2, "raw"},
                          TypeCoverageRecord{"src/db/store.ts", 3, "raw"},
                          TypeCoverageRecord{"src/db/store.ts", 3, "id"}));
}

TEST(TypeCoverageParse, LineShapes) {
  // Traced: whitespace and CR are trimmed and backslashes become "/". The root "/p" is stripped
  // from c.cts but not from "/pc/d.ts", since a separator must follow the root, and a path outside
  // the root stays absolute. The overflowing line becomes 1. The .js file, the line without a
  // column and the summary line are dropped.
  EXPECT_THAT(
      parse_type_coverage_output("  src\\a.tsx:4:2 data  \r\n"
                                 "/elsewhere/b.mts:1:1: x\n"
                                 "/p/c.cts:99999999999:1: y\n"
                                 "/pc/d.ts:1:1: z\n"
                                 "src/e.js:1:1: not typescript\n"
                                 "src/f.ts:1: no column\n"
                                 "(110 / 113) 97.34%\n",
                                 "/p"),
      ElementsAre(TypeCoverageRecord{"src/a.tsx", 4, "data"},
                  TypeCoverageRecord{"/elsewhere/b.mts", 1, "x"},
                  TypeCoverageRecord{"c.cts", 1, "y"}, TypeCoverageRecord{"/pc/d.ts", 1, "z"}));
}

TEST(TypeCoverageRun, DetectRunAndViolations) {
  TempProject dir;
  auto detect = [&] {
    Availability a = detect_type_coverage(dir.config(), CheckerTable("{}"));
    return a.available ? "available" : a.reason;
  };
  auto run = [&] {
    return run_type_coverage(dir.config(), CheckerTable("{}"), CheckScope{"staged", {}});
  };
  EXPECT_EQ(detect(), "no tsconfig.json");
  dir.write("tsconfig.json", "{}\n");
  EXPECT_EQ(detect(), "no local type-coverage binary");
  dir.write("src/a.ts", "const raw = JSON.parse(text);\n");
  testing::stand_in(dir, "node_modules/.bin/type-coverage",
                    "echo \"$PWD/src/a.ts:1:7: raw\"\necho '(1 / 2) 50.00%'\nexit 1\n");
  EXPECT_EQ(detect(), "available");
  CheckerOutput out = run();
  EXPECT_THAT(out.errors, IsEmpty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0],
            (Violation{"type-coverage-uncovered", "high", "types", "src/a.ts", 1,
                       "const raw = JSON.parse(text);", "implicitly any: raw",
                       "Type this expression precisely.", "checker:type-coverage"}));
  EXPECT_EQ(dir.read("node_modules/.bin/type-coverage.args"), "--detail\n");

  // Failing without a finding: it did not check the project.
  testing::stand_in(dir, "node_modules/.bin/type-coverage",
                    "echo \"paramter 'project' should be a file or directory.\"\nexit 1\n");
  // Exit 1 with output but no finding: the output becomes the failure message.
  EXPECT_THAT(run().errors, ElementsAre("type-coverage failed: paramter 'project' should be a "
                                        "file or directory."));
  testing::stand_in(dir, "node_modules/.bin/type-coverage", "kill -9 $$\n");
  EXPECT_THAT(run().errors, ElementsAre("type-coverage failed: killed by signal 9"));

  ::chmod(dir.file("node_modules/.bin/type-coverage").c_str(), 0644);
  ASSERT_EQ(run().errors.size(), 1u);
  // Only the prefix is matched, since the rest is the system's error text.
  EXPECT_THAT(run().errors[0], StartsWith("type-coverage failed: "));
  ::unlink(dir.file("node_modules/.bin/type-coverage").c_str());
  // With the binary removed, run returns no error.
  EXPECT_THAT(run().errors, IsEmpty());
}

}  // namespace
}  // namespace tarnwick
