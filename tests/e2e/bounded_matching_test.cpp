#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Project rules whose cost grows with the square of a line's length (or worse), over a file with
// one line of a mebibyte, as a minified bundle has: every gate run still finishes. A rule whose
// answer on the line the linear-time screen cannot settle counts as not matching the file, with
// one warning; one whose answer it settles (`(?>a+)+b` needs an "a" right before a "b") gets it
// exactly and reports as usual; and the other rules report as usual.
class BoundedMatching : public GateRepo {
 protected:
  void SetUp() override {
    GateRepo::SetUp();
    repo_.write(".tarnwick/slow.json", R"({"slow": [
      {"id": "empty-loop", "severity": "high", "pattern": "(a|)*$", "resolution": "r"},
      {"id": "repeated-word", "severity": "high", "pattern": "(\\w+)\\s\\1", "resolution": "r"},
      {"id": "atomic-loop", "severity": "high", "pattern": "(?>a+)+b", "resolution": "r"},
      {"id": "named-backref", "severity": "high", "pattern": "(?<x>a+)\\k<x>b",
       "resolution": "r"}]})");
    write_config(std::string(kConfig) + "rules = [\"slow.json\"]\n");
    stage("src/bundle.ts",
          "const data = input as any;\n" + std::string(1 << 20, 'a') + " b!\nthe the end\ncab\n");
  }

  static std::string warnings() {
    std::string out;
    for (const char* id : {"empty-loop", "repeated-word", "named-backref"}) {
      out += std::string("⚠ TARNWICK: src/bundle.ts: rule ") + id +
             " reached its matching limit — counted as not matching this file\n";
    }
    return out;
  }

  // The bounded rules report nothing, not even on the lines they would match at once ("the the
  // end", and every line for the first one); the built-in rule and `atomic-loop` (on "cab") still
  // find their lines.
  static void expect_bounded(const RunResult& r) {
    EXPECT_THAT(r.err, HasSubstr(warnings()));
    EXPECT_THAT(r.err, Not(HasSubstr("rule atomic-loop reached")));
    EXPECT_THAT(r.err, HasSubstr("as-any-cast"));
    EXPECT_THAT(r.err, HasSubstr("atomic-loop"));
    EXPECT_THAT(r.err, HasSubstr("2 violation(s) in 1 file(s)."));
  }
};

TEST_F(BoundedMatching, FileRunFinishesWithOneWarningPerRule) {
  RunResult r = run({"--file", "src/bundle.ts"});
  EXPECT_EQ(r.status, 1) << r.err;
  expect_bounded(r);
}

TEST_F(BoundedMatching, RepositoryScanFinishesWithOneWarningPerRule) {
  RunResult human = run({"scan", "--scope", "repo"});
  EXPECT_EQ(human.status, 1) << human.err;
  expect_bounded(human);

  // Reaching the bound is not a broken scanner: a JSON scan reports the findings with status 1,
  // not the infrastructure failure's 2.
  RunResult json = run({"scan", "--scope", "repo", "--format", "json"});
  EXPECT_EQ(json.status, 1) << json.err;
  EXPECT_THAT(json.out, HasSubstr("\"status\":\"violations\""));
  EXPECT_THAT(json.out, Not(HasSubstr("repeated-word")));
}

}  // namespace
}  // namespace tarnwick::e2e
