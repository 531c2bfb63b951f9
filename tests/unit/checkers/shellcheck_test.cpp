/*
 * Tests the shellcheck checker from end to end. parse_shellcheck_output turns JSON comments into
 * ShellcheckRecords, and shellcheck_violation maps a record to a violation whose severity comes
 * from its level. is_shell_script and shell_files choose which files to check for each scope, and
 * run_shellcheck starts the configured program on those files. A program error counts only when it
 * gives no findings, and with no shell files nothing is started.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/checkers/checker.h"
#include "core/checkers/parsers.h"
#include "core/platform/files.h"
#include "tests/unit/checkers/stand_in.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempProject;
using Paths = std::vector<std::string>;

TEST(ShellcheckParse, CommentsBecomeRecords) {
  auto records = parse_shellcheck_output(R"([
    {"file": "a.sh", "line": 3, "code": 2086, "level": "info", "message": "Double quote"},
    {"file": "a.sh", "line": -1, "code": "SC1090", "message": "Can't follow"},
    {"file": "a.sh", "code": "2034", "level": "style", "message": "unused"},
    {"file": "a.sh", "code": null, "level": 4, "message": "no code"},
    {"file": "a.sh", "code": 2086.0, "line": 4294967296, "message": "odd code"},
    {"file": "", "message": "no file"},
    {"file": "a.sh", "message": ""},
    {"message": "no file at all"},
    "not a comment"
  ])");
  ASSERT_TRUE(records) << records.error();
  // Numeric codes and bare digit strings get an SC prefix while SC1090 is kept; a null code
  // becomes SC0000 and 2086.0 keeps its fraction. A missing or non-string level becomes warning,
  // and a missing or negative line, or a line of 4294967296, becomes 1. Entries with no file, an
  // empty file or an empty message are dropped, and so are non-objects.
  EXPECT_THAT(*records,
              ElementsAre(ShellcheckRecord{"a.sh", 3, "SC2086", "info", "Double quote"},
                          ShellcheckRecord{"a.sh", 1, "SC1090", "warning", "Can't follow"},
                          ShellcheckRecord{"a.sh", 1, "SC2034", "style", "unused"},
                          ShellcheckRecord{"a.sh", 1, "SC0000", "warning", "no code"},
                          ShellcheckRecord{"a.sh", 1, "SC2086.0", "warning", "odd code"}));
}

TEST(ShellcheckParse, DocumentShapes) {
  // The object form with a comments array is read the same as a bare array.
  auto wrapped = parse_shellcheck_output(
      R"({"comments": [{"file": "b.sh", "line": 2, "code": 2148, "level": "error",
                        "message": "Tips depend on target shell"}]})");
  ASSERT_TRUE(wrapped);
  EXPECT_THAT(*wrapped, ElementsAre(ShellcheckRecord{"b.sh", 2, "SC2148", "error",
                                                     "Tips depend on target shell"}));
  // Empty or blank output and documents without a comments array give empty results, not errors.
  for (const char* none : {"", "  \n", "{}", "{\"comments\": 3}", "\"text\"", "[]"}) {
    auto records = parse_shellcheck_output(none);
    ASSERT_TRUE(records) << none;
    EXPECT_TRUE(records->empty()) << none;
  }
  // Plain text output is a parse error.
  auto bad = parse_shellcheck_output("In a.sh line 1:\n");
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error(), ::testing::StartsWith("shellcheck JSON parse error: "));
}

TEST(ShellcheckViolation, LevelGivesSeverity) {
  TempProject dir;
  dir.write("scripts/a.sh", "#!/bin/sh\necho $1\n");
  const std::string long_message(120, 'x');
  struct Case {
    const char* level;
    const char* severity;
  };
  // error maps to critical and warning to high; info and style both map to medium.
  for (const Case& c : {Case{"error", "critical"}, Case{"warning", "high"}, Case{"info", "medium"},
                        Case{"style", "medium"}}) {
    Violation v = shellcheck_violation(
        dir.path(), ShellcheckRecord{"./scripts/a.sh", 2, "SC2086", c.level, "Double quote"});
    EXPECT_EQ(v.severity, c.severity) << c.level;
  }
  // An absolute path under the project is reported relative to it, like the ./ path above.
  Violation v = shellcheck_violation(
      dir.path(), ShellcheckRecord{dir.file("scripts/a.sh"), 2, "SC2086", "info", long_message});
  // The text is the code, a colon and the message, cut so the whole is 90 characters: 8 for
  // SC2086: plus 82.
  EXPECT_EQ(v, (Violation{"shellcheck-SC2086", "medium", "shell", "scripts/a.sh", 2, "echo $1",
                          "SC2086: " + long_message.substr(0, 82),
                          "Fix the ShellCheck finding; use a narrow shellcheck directive only when "
                          "intentional.",
                          "checker:shellcheck"}));
}

TEST(ShellFiles, ExtensionOrInterpreterLine) {
  TempProject dir;
  struct Case {
    const char* path;
    const char* content;
    bool shell;
  };
  // Files count as shell by the exact extension .sh, .bats or .zsh, or by a first line starting
  // with #! that names a shell. A dot file without that line is not shell, and neither is another
  // interpreter, a bare #!, a #! on a later line, or content that is not valid text.
  const Case cases[] = {
      {"scripts/deploy", "#!/usr/bin/env bash\nset -e\n", true},
      {"scripts/run.sh", "echo hi\n", true},
      {"scripts/t.bats", "", true},
      {"scripts/x.zsh", "", true},
      {"scripts/x.SH", "echo\n", false},  // extensions are exact
      {".bashrc", "alias ll='ls -l'\n", false},
      {"home/.bashrc", "#!/bin/bash\nalias ll='ls -l'\n", true},
      {"tool.py", "#!/usr/bin/env python3\n", false},
      {"bang", "#!\n", false},
      {"not-first", "\n#!/bin/sh\n", false},
      {"binary", "#!/bin/sh\n\xff\xfe", false},  // not text
      {"README.md", "# sh\n", false},
  };
  for (const Case& c : cases) {
    dir.write(c.path, c.content);
    EXPECT_EQ(is_shell_script(dir.path(), c.path), c.shell) << c.path;
  }
  // A directory with a shell extension and a missing path are not scripts.
  dir.mkdir("dir.sh");
  EXPECT_FALSE(is_shell_script(dir.path(), "dir.sh"));
  EXPECT_FALSE(is_shell_script(dir.path(), "missing.sh"));
}

TEST(ShellFiles, CandidatesFollowTheScope) {
  TempProject dir;
  dir.init_git();
  dir.write("scripts/deploy", "#!/usr/bin/env bash\necho $1\n");
  dir.write("README.md", "# readme\n");
  dir.write("b.sh", "echo\n");
  dir.write("node_modules/pkg/install.sh", "echo\n");
  dir.write("target/gen.sh", "echo\n");
  dir.write("dist/ship.sh", "echo\n");  // a configured skipped directory
  dir.write("src/target.sh", "echo\n");
  dir.git({"add", "scripts/deploy", "README.md"});
  LoadedConfig config = dir.config();

  // Staged runs take the staged files that are shell scripts, so README.md is left out.
  EXPECT_EQ(shell_files(config, CheckScope{"staged", {}}), Paths{"scripts/deploy"});
  // File runs take the given paths with ./ removed and keep only shell scripts.
  EXPECT_EQ(shell_files(config, CheckScope{"file", {"./b.sh", "README.md"}}), Paths{"b.sh"});
  // Full runs walk the project in sorted order, skipping node_modules, target and dist, while a
  // file merely named target.sh is kept.
  EXPECT_EQ(shell_files(config, CheckScope{"full", {}}),
            (Paths{"b.sh", "scripts/deploy", "src/target.sh"}));

  dir.git({"reset", "-q", "scripts/deploy"});
  // Unstaging the only shell file leaves nothing to check.
  EXPECT_TRUE(shell_files(config, CheckScope{"staged", {}}).empty());
}

class ShellcheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.init_git();
    dir_.write("deploy.sh", "#!/bin/sh\necho $1\n");
    dir_.git({"add", "deploy.sh"});
  }
  // Writes the program under tools and points the table's bin at it. more adds further table
  // members after bin, so it starts with a comma.
  CheckerOutput run(const std::string& body, std::string_view more = "") const {
    std::string program = testing::stand_in(dir_, "tools/shellcheck", body);
    return run_shellcheck(dir_.config(), CheckerTable(testing::bin_table(program, more)),
                          CheckScope{"staged", {}});
  }
  // Reads the arguments the program was started with, one per line.
  std::string args() const { return dir_.read("tools/shellcheck.args"); }

  TempProject dir_;
};

TEST_F(ShellcheckRun, PassesTheShellFilesAndReadsTheComments) {
  CheckerOutput out = run(
      R"(echo '[{"file":"deploy.sh","line":2,"code":2086,"level":"info","message":"Double quote"}]'
exit 1
)",
      R"(, "externalSources": true)");
  // externalSources adds --external-sources after --format=json, and the staged shell files come
  // last.
  EXPECT_EQ(args(), "--format=json\n--external-sources\ndeploy.sh\n");
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].id, "shellcheck-SC2086");
  EXPECT_EQ(out.violations[0].full_line, "echo $1");
}

TEST_F(ShellcheckRun, ExitCodeCountsOnlyWithoutFindings) {
  // Exit 3 with empty stdout has no findings, so it is a failure carrying the trimmed stderr text.
  CheckerOutput failed = run("echo '  shellcheck: internal error  ' >&2; exit 3\n");
  EXPECT_THAT(failed.errors, ElementsAre("shellcheck failed: shellcheck: internal error"));
  EXPECT_TRUE(failed.violations.empty());

  // Exit 2 with findings counts as success.
  CheckerOutput found = run(
      R"(echo '{"comments":[{"file":"deploy.sh","line":1,"code":1,"message":"m"}]}'; exit 2
)");
  EXPECT_TRUE(found.errors.empty());
  EXPECT_EQ(found.violations.size(), 1u);

  CheckerOutput clean = run("echo '[]'\n");
  EXPECT_TRUE(clean.errors.empty());
  EXPECT_TRUE(clean.violations.empty());

  // Stdout that is not JSON is a parse error even with exit 0.
  CheckerOutput garbage = run("echo 'Segmentation fault'\n");
  ASSERT_EQ(garbage.errors.size(), 1u);
  EXPECT_THAT(garbage.errors[0], HasSubstr("shellcheck JSON parse error: "));

  CheckerOutput killed = run("kill -9 $$\n");
  EXPECT_THAT(killed.errors, ElementsAre("shellcheck failed: "));
}

TEST_F(ShellcheckRun, NothingToCheckStartsNothing) {
  dir_.git({"reset", "-q", "deploy.sh"});
  dir_.write("README.md", "x\n");
  dir_.git({"add", "README.md"});
  CheckerOutput out = run("echo garbage\n");
  EXPECT_TRUE(out.errors.empty());
  EXPECT_TRUE(out.violations.empty());
  // No args file shows the program was not started, which is why its garbage output caused no
  // error.
  EXPECT_FALSE(platform::exists(dir_.file("tools/shellcheck.args")));
}

TEST_F(ShellcheckRun, TimeLimitAndVanishedProgram) {
  // timeout is in seconds; at 1 the sleeping program is stopped with SIGTERM.
  CheckerOutput slow = run("sleep 30\n", R"(, "timeout": 1)");
  EXPECT_THAT(slow.errors,
              ElementsAre("shellcheck failed: timed out after 1s (killed by signal 15)"));

  CheckerTable gone(testing::bin_table(dir_.file("tools/nothing")));
  // A configured bin that does not exist makes the checker unavailable with the general reason,
  // and running it anyway gives a shorter error.
  EXPECT_EQ(detect_shellcheck(dir_.config(), gone).reason,
            "no shellcheck binary (configured/local/PATH)");
  CheckerOutput out = run_shellcheck(dir_.config(), gone, CheckScope{"staged", {}});
  EXPECT_THAT(out.errors, ElementsAre("no shellcheck binary"));
}

}  // namespace
}  // namespace tarnwick
