#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/gate_fixture.h"

namespace tarnwick::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Staged and whole-repository runs with the shellcheck, actionlint and typos checkers: the real
// shellcheck from the search path, the real actionlint checks (compiled to WebAssembly) behind
// tests/tools/actionlint, and a typos stand-in that prints what typos prints for the file it is
// given. Every commit also stages a source file: a commit that touches no scanned source file ends
// the scan before any checker runs.
class ShellWorkflowSpelling : public GateRepo {
 protected:
  void SetUp() override {
    GateRepo::SetUp();
    stage("src/app.ts", "export const app = 1;\n");
  }
  RunResult staged() const { return run({"--staged"}); }
};

TEST_F(ShellWorkflowSpelling, ShellcheckFindingBlocksAStagedScript) {
  write_config("[checkers.shellcheck]\n");
  stage("scripts/deploy", "#!/usr/bin/env bash\nunused=1\necho $1\n");
  stage("README.md", "# Deploy\n");
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("── checker:shellcheck ──"));
  EXPECT_THAT(r.err, HasSubstr("shellcheck-SC2034\x1b[0m \x1b[2mscripts/deploy:2"));
  EXPECT_THAT(r.err, HasSubstr("SC2034: unused appears unused."));
  // SC2086 is an info comment: medium, which a commit does not gate on.
  EXPECT_THAT(r.err, Not(HasSubstr("SC2086")));

  stage("scripts/deploy", "#!/usr/bin/env bash\necho \"$1\"\n");
  RunResult fixed = staged();
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_THAT(fixed.err, Not(HasSubstr("shellcheck")));
}

TEST_F(ShellWorkflowSpelling, ShellcheckCoversTheWholeRepositoryOutsideDependencies) {
  write_config("[checkers.shellcheck]\n");
  repo_.write("tools/setup.sh", "cd /tmp\nunused=1\n");
  repo_.write("node_modules/pkg/install.sh", "cd /tmp\nunused=1\n");
  RunResult r = run({"scan", "--scope", "repo"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("shellcheck-SC2148\x1b[0m \x1b[2mtools/setup.sh:1"));
  EXPECT_THAT(r.err, Not(HasSubstr("node_modules")));
}

TEST_F(ShellWorkflowSpelling, ActionlintFindingBlocksAStagedWorkflow) {
  write_config(std::string("[checkers.actionlint]\nbin = \"") + TARNWICK_SOURCE_DIR +
               "/tests/tools/actionlint\"\n");
  const std::string workflow =
      "on: push\n"
      "jobs:\n"
      "  test:\n"
      "    runs-on: ubuntu-latest\n"
      "    steps:\n"
      "      - run: echo hi\n";
  stage(".github/workflows/ci.yml", workflow + "    unknown-key: 3\n");
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("actionlint-syntax-check\x1b[0m \x1b[2m.github/workflows/ci.yml:7"));
  EXPECT_THAT(r.err, HasSubstr("unexpected key \"unknown-key\" for \"job\" section"));

  stage(".github/workflows/ci.yml", workflow);
  RunResult fixed = staged();
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_THAT(fixed.err, Not(HasSubstr("actionlint")));
}

TEST_F(ShellWorkflowSpelling, TyposFindingInTheDocsBlocksTheCommit) {
  // typos' JSON line for the typo in docs/guide.md and exit code 2; src/app.ts has no typo, and
  // any other path is a usage error.
  repo_.write("tools/typos",
              "#!/bin/sh\n"
              "[ \"$1\" = --version ] && { echo 'typos-cli 1.28.4'; exit 0; }\n"
              "[ \"$1 $2\" = '--format json' ] || exit 64\n"
              "shift 2\n"
              "for f in \"$@\"; do\n"
              "  case \"$f\" in\n"
              "    docs/guide.md) echo '{\"type\":\"typo\",\"path\":\"docs/guide.md\","
              "\"line_num\":2,\"byte_offset\":4,\"typo\":\"teh\",\"corrections\":[\"the\"]}';;\n"
              "    src/app.ts) ;;\n"
              "    *) echo \"unexpected path $f\" >&2; exit 64;;\n"
              "  esac\n"
              "done\n"
              "exit 2\n");
  ::chmod(repo_.file("tools/typos").c_str(), 0755);
  write_config("[checkers.typos]\nbin = \"tools/typos\"\n");
  stage("docs/guide.md", "# Guide\nSee teh docs.\n");
  stage("docsx/guide.md", "# Not documentation\nteh\n");
  RunResult r = staged();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("typos-typo\x1b[0m \x1b[2mdocs/guide.md:2"));
  EXPECT_THAT(r.err, HasSubstr("`teh` should be `the`"));
  EXPECT_THAT(r.err, Not(HasSubstr("typos failed")));
}

}  // namespace
}  // namespace tarnwick::e2e
