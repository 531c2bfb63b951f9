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

// dependency-cruiser 17.4.3 on the fixture project: the ui -> db rule (error) and an
// informational rule that only notes orders -> ui.
TEST(DepcruiseParse, RecordedOutputKeepsOnlyBlockingSeverities) {
  // The recorded output is read from a stored fixture file, so the parser is checked against what
  // the real tool prints.
  auto records = parse_depcruise_output(testing::recorded_output("depcruise-17.4.3.json"));
  ASSERT_TRUE(records) << records.error();
  EXPECT_THAT(
      *records,
      ElementsAre(DepcruiseRecord{"no-ui-to-db", "error", "src/ui/view.ts", "src/db/store.ts"},
                  DepcruiseRecord{"note-orders-to-ui", "info", "src/orders.ts", "src/ui/view.ts"}));
  std::optional<Violation> blocking = depcruise_violation((*records)[0]);
  ASSERT_TRUE(blocking);
  EXPECT_EQ(
      *blocking,
      (Violation{"depcruise-no-ui-to-db", "critical", "architecture", "src/ui/view.ts", 1, "",
                 "src/ui/view.ts → src/db/store.ts violates no-ui-to-db",
                 "Respect the dependency rule — restructure the import, do not relax the rule.",
                 "checker:depcruise"}));
  // The info record parses but yields no violation.
  EXPECT_FALSE(depcruise_violation((*records)[1]));
}

TEST(DepcruiseParse, RecordShapes) {
  // A rule given as a bare string, or one without a name, becomes "unknown", and a missing
  // severity becomes error. A record without "to" is dropped, but an empty "from" is kept.
  // Ignore-severity records still parse.
  auto records = parse_depcruise_output(R"({"summary": {"violations": [
    {"from": "src/a.ts", "to": "src/b.ts", "rule": {"name": "no-cycle", "severity": "warn"}},
    {"from": "src/a.ts", "to": "src/b.ts", "rule": "no-orphans"},
    {"from": "", "to": "src/b.ts", "rule": {"severity": "error"}},
    {"from": "src/a.ts", "rule": {"name": "x"}},
    {"from": "src/a.ts", "to": "x", "rule": {"name": "y", "severity": "ignore"}}
  ]}})");
  ASSERT_TRUE(records) << records.error();
  EXPECT_THAT(*records, ElementsAre(DepcruiseRecord{"no-cycle", "warn", "src/a.ts", "src/b.ts"},
                                    DepcruiseRecord{"unknown", "error", "src/a.ts", "src/b.ts"},
                                    DepcruiseRecord{"unknown", "error", "", "src/b.ts"},
                                    DepcruiseRecord{"y", "ignore", "src/a.ts", "x"}));
  std::vector<std::string> kept;
  for (const DepcruiseRecord& r : *records) {
    if (auto v = depcruise_violation(r)) kept.push_back(v->id + " " + v->severity);
  }
  // warn maps to high and error to critical; ignore is dropped, like info.
  EXPECT_THAT(kept, ElementsAre("depcruise-no-cycle high", "depcruise-unknown critical"));
  // Any shape without a violations array under summary parses to an empty list, not an error.
  for (const char* none : {"[]", "{}", R"({"summary": []})", R"({"summary": {"violations": 1}})"}) {
    auto empty = parse_depcruise_output(none);
    ASSERT_TRUE(empty) << none;
    EXPECT_THAT(*empty, IsEmpty());
  }
}

class DepcruiseRun : public ::testing::Test {
 protected:
  std::string detect(std::string_view table = "{}") const {
    Availability a = detect_depcruise(dir_.config(), CheckerTable(table));
    // Detection is reduced to "available" or the reason, so one string comparison covers both
    // outcomes.
    return a.available ? "available" : a.reason;
  }
  CheckerOutput run(std::string_view table = "{}") const {
    return run_depcruise(dir_.config(), CheckerTable(table), CheckScope{"staged", {}});
  }
  TempProject dir_;
};

TEST_F(DepcruiseRun, RulesFileSearch) {
  EXPECT_EQ(detect(), "no local depcruise binary");
  testing::stand_in(dir_, "node_modules/.bin/depcruise", "echo '{}'\n");
  // With a binary but no rules file, detection fails, and a run reports the same reason as its
  // only error.
  EXPECT_EQ(detect(), "no depcruise rules file");
  EXPECT_THAT(run().errors, ElementsAre("no depcruise rules file"));
  struct Step {
    const char* create;  // relative to the project root
    const char* found;
  };
  // Each file found beats those created before it.
  for (const Step& s : {Step{".dependency-cruiser.json", ".dependency-cruiser.json"},
                        Step{".dependency-cruiser.cjs", ".dependency-cruiser.cjs"},
                        Step{".dependency-cruiser.js", ".dependency-cruiser.js"},
                        Step{".tarnwick/depcruise.cjs", ".tarnwick/depcruise.cjs"},
                        Step{".tarnwick/rules/deps.cjs", ".tarnwick/rules/deps.cjs"}}) {
    // The files are created in rising priority, so each new one wins. The configured rules path,
    // resolved under .tarnwick, beats .tarnwick/depcruise.cjs, which beats the .dependency-cruiser
    // files in js, cjs, json order.
    dir_.write(s.create, "module.exports = {};\n");
    EXPECT_EQ(depcruise_rules_file(dir_.config(), CheckerTable(R"({"rules": "rules/deps.cjs"})")),
              dir_.file(s.found));
  }
  // A configured rules path that does not exist is skipped, and the search falls back to the next
  // candidate.
  EXPECT_EQ(depcruise_rules_file(dir_.config(), CheckerTable(R"({"rules": "missing.cjs"})")),
            dir_.file(".tarnwick/depcruise.cjs"));
  EXPECT_EQ(detect(), "available");
}

TEST_F(DepcruiseRun, CommandLineAndBadOutput) {
  dir_.write(".dependency-cruiser.cjs", "module.exports = {};\n");
  testing::stand_in(
      dir_, "node_modules/.bin/depcruise",
      R"(echo '{"summary":{"violations":[{"from":"src/a.ts","to":"src/b.ts","rule":{"name":"r","severity":"error"}}]}}'
exit 1
)");
  CheckerOutput out = run();
  EXPECT_THAT(out.errors, IsEmpty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].severity, "critical");
  // The command is --config with the found rules file, then --output-type json, then src. Exit
  // status 1 with findings is not treated as a failure.
  EXPECT_EQ(dir_.read("node_modules/.bin/depcruise.args"),
            "--config\n" + dir_.file(".dependency-cruiser.cjs") + "\n--output-type\njson\nsrc\n");

  testing::stand_in(dir_, "node_modules/.bin/depcruise",
                    "echo 'ERROR: Can not load the rules file' >&2; exit 1\n");
  CheckerOutput garbage = run();
  // Non-JSON output with a failing exit gives only the parse error, not a separate failure
  // message.
  ASSERT_EQ(garbage.errors.size(), 1u);
  EXPECT_THAT(garbage.errors[0], StartsWith("depcruise JSON parse error: "));

  ::chmod(dir_.file("node_modules/.bin/depcruise").c_str(), 0644);
  // Once the file is not executable the program cannot start, and the error reports a failed run
  // rather than a missing binary.
  ASSERT_EQ(run().errors.size(), 1u);
  EXPECT_THAT(run().errors[0], StartsWith("depcruise failed: "));
  ::unlink(dir_.file("node_modules/.bin/depcruise").c_str());
  // After the file is deleted, the run reports the same missing-binary reason that detection
  // gives.
  EXPECT_THAT(run().errors, ElementsAre("no local depcruise binary"));
}

}  // namespace
}  // namespace tarnwick
