/*
 * Tests the TypeScript compiler checker. parse_tsc_output splits compiler text into per-file
 * diagnostics and compiler-wide errors, tsc_build_info_name and tsc_arguments build the command
 * line, tsc_violation turns a diagnostic into a Violation, and detect_tsc and run_tsc tie them
 * together. The TscRun fixture installs a scripted executable at node_modules/.bin/tsc that logs
 * its arguments to tsc.args. Tests can therefore check the exact command line and how exit codes,
 * signals, timeouts and output map to violations or error strings, including project order under
 * parallel runs and the notice for a compiler found on PATH.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/platform/files.h"
#include "tests/support/tools.h"
#include "tests/unit/checkers/stand_in.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using testing::EnvGuard;
using ::testing::HasSubstr;
using testing::TempProject;

// Both compilers users run (the JavaScript-hosted 6.x and the native 7.x) print the same lines for
// the fixture project: a plain error, one whose explanation runs over four indented lines, and a
// third.
TEST(TscParse, RecordedCompilerOutput) {
  // The second diagnostic's indented continuation lines are joined onto its message with single
  // spaces.
  const TscOutput expected{
      {TscDiagnostic{"src/orders.ts", 8, "TS2322",
                     "Type 'string' is not assignable to type 'number'."},
       TscDiagnostic{"src/orders.ts", 11, "TS2322",
                     "Type '(order: { id: string; }) => void' is not assignable to type "
                     "'Handler'. Types of parameters 'order' and 'order' are incompatible. Type "
                     "'Order' is not assignable to type '{ id: string; }'. Types of property 'id' "
                     "are incompatible. Type 'number' is not assignable to type 'string'."},
       TscDiagnostic{"src/ui/view.ts", 4, "TS2322",
                     "Type 'string' is not assignable to type 'number'."}},
      {}};
  // Both recorded outputs must parse to the same result.
  for (const char* recorded : {"tsc-6.0.3.txt", "tsc-7.0.2.txt"}) {
    std::string out = testing::recorded_output(recorded);
    ASSERT_FALSE(out.empty()) << recorded;
    EXPECT_EQ(parse_tsc_output(out), expected) << recorded;
  }
}

// An unindented "error TS..." line with no file position is compiler-wide and kept apart from the
// diagnostics.
TEST(TscParse, CompilerWideErrorsBesideDiagnostics) {
  for (const char* recorded : {"tsc-6.0.3-missing-base.txt", "tsc-7.0.2-missing-base.txt"}) {
    TscOutput parsed = parse_tsc_output(testing::recorded_output(recorded));
    EXPECT_THAT(parsed.compiler_errors,
                ElementsAre("TS5083: Cannot read file '/tmp/broken/tsconfig.base.json'."))
        << recorded;
    EXPECT_THAT(parsed.diagnostics,
                ElementsAre(TscDiagnostic{"src/a.ts", 1, "TS2322",
                                          "Type 'string' is not assignable to type 'number'."}))
        << recorded;
  }
}

TEST(TscParse, LineShapes) {
  // Each line exercises one rule: CRLF endings, tab and space indents, Windows separators, a line
  // number too large to parse, an empty message, a warning instead of an error, and "error TS"
  // lines with and without an indent.
  TscOutput parsed = parse_tsc_output(
      "  indented before any diagnostic\r\n"
      "src\\win\\a.ts(3,7): error TS2322: first\r\n"
      "\tcontinued\r\n"
      "Found 2 errors.\n"  // ignored, and does not end the diagnostic
      "    still the first  \n"
      "src/b.ts(99999999999,1): error TS1005: ';' expected.\n"
      "src/c.ts(2,1): error TS7006: \n"
      "  only continuation\n"
      "src/d.ts(2,1): warning TS1: not an error\n"
      "error TS18003: No inputs were found in config file 'tsconfig.json'.\n"
      " error TS5058: indented, so not compiler-wide\n");
  // Traced: "continued" and "still the first" both join a.ts because the "Found 2 errors." line
  // between them is dropped without closing it. b.ts's overflowing line falls back to 1. c.ts's
  // empty message is built from its continuations; neither the warning line nor the unindented
  // TS18003 line closes it, so the indented TS5058 line also joins it.
  EXPECT_THAT(
      parsed.diagnostics,
      ElementsAre(TscDiagnostic{"src/win/a.ts", 3, "TS2322", "first continued still the first"},
                  TscDiagnostic{"src/b.ts", 1, "TS1005", "';' expected."},
                  TscDiagnostic{"src/c.ts", 2, "TS7006",
                                "only continuation error TS5058: indented, so not "
                                "compiler-wide"}));
  EXPECT_THAT(parsed.compiler_errors,
              ElementsAre("TS18003: No inputs were found in config file 'tsconfig.json'."));
  // Empty input gives an empty TscOutput.
  EXPECT_EQ(parse_tsc_output(""), TscOutput{});
}

TEST(TscBuildInfo, NameFromTheProjectText) {
  struct Case {
    const char* project;
    const char* name;
  };
  // The name is "tsc-" plus the project text with separators turned into underscores: a run like
  // "//" gives one underscore, and "/", "\", ":" and spaces each map to "_". Non-ASCII letters,
  // dots, "-" and "_" are kept.
  for (const Case& c :
       {Case{"tsconfig.json", "tsc-tsconfig.json.tsbuildinfo"},
        Case{"packages/web app/tsconfig.json", "tsc-packages_web_app_tsconfig.json.tsbuildinfo"},
        Case{"a//b\\c:d", "tsc-a_b_c_d.tsbuildinfo"},
        Case{"pakete/größe-1_x/tsconfig.json", "tsc-pakete_größe-1_x_tsconfig.json.tsbuildinfo"},
        Case{"../up/tsconfig.json", "tsc-.._up_tsconfig.json.tsbuildinfo"}}) {
    EXPECT_EQ(tsc_build_info_name(c.project), c.name) << c.project;
  }
}

TEST(TscViolation, FromADiagnostic) {
  TempProject dir;
  dir.write("src/a.ts", "const a = 1;\nconst b = 2;\nconst n: number = 'x';\n");
  // Two leading and two trailing spaces, and 60 'x's that push the message past 90 characters.
  const std::string message =
      "  Type 'string' is not assignable to type 'number'. " + std::string(60, 'x') + "  ";
  Violation v = tsc_violation(dir.path(), TscDiagnostic{"src/a.ts", 3, "TS2322", message});
  EXPECT_EQ(v, (Violation{"tsc-TS2322", "high", "types", "src/a.ts", 3, "const n: number = 'x';",
                          message.substr(2, 90), "Fix the type error — do not suppress.",
                          "checker:tsc"}));
}

TEST(TscArguments, IncrementalAddsTheBuildInfoFile) {
  // Without a cache directory there are no incremental flags; the project path is joined onto the
  // root.
  EXPECT_THAT(tsc_arguments("/p", "tsconfig.json", std::nullopt),
              ElementsAre("--noEmit", "--pretty", "false", "-p", "/p/tsconfig.json"));
  // With a cache directory, the build-info file goes there, named by tsc_build_info_name.
  EXPECT_THAT(
      tsc_arguments("/p", "web/tsconfig.json", "/p/.tarnwick/cache"),
      ElementsAre("--noEmit", "--pretty", "false", "-p", "/p/web/tsconfig.json", "--incremental",
                  "--tsBuildInfoFile", "/p/.tarnwick/cache/tsc-web_tsconfig.json.tsbuildinfo"));
}

// A project whose compiler is a stand-in script in node_modules/.bin.
class TscRun : public ::testing::Test {
 protected:
  // Each test starts with a root tsconfig.json and a source file with a type error, so detect_tsc
  // finds a project.
  void SetUp() override {
    dir_.write("tsconfig.json", "{}\n");
    dir_.write("src/a.ts", "const a: number = 'x';\n");
  }
  // The body runs after the script's version-probe exit and argument logging.
  void compiler(std::string_view body) const {
    testing::stand_in(dir_, "node_modules/.bin/tsc", body);
  }
  // A "staged" scope with no files; concurrency sets how many projects may run at once.
  CheckerOutput run(std::string_view table = "{}", uint32_t concurrency = 1) const {
    LoadedConfig config = dir_.config();
    config.checker_concurrency = concurrency;
    return run_tsc(config, CheckerTable(table), CheckScope{"staged", {}});
  }
  // Every invocation appends its arguments, so several projects show up concatenated in call
  // order.
  std::string args() const { return dir_.read("node_modules/.bin/tsc.args"); }
  std::string detect(std::string_view table = "{}") const {
    Availability a = detect_tsc(dir_.config(), CheckerTable(table));
    return a.available ? "available" : a.reason;
  }

  TempProject dir_;
};

TEST_F(TscRun, DiagnosticsBecomeViolationsWithTheBuildInfoFileInTheCache) {
  // Each '\\'' closes and reopens the shell's single quotes to print a literal quote; exit 2 with
  // diagnostics is not a failure.
  compiler(
      "echo 'src/a.ts(1,7): error TS2322: Type '\\''string'\\'' is not assignable.'\n"
      "echo '  Details follow.'\nexit 2\n");
  CheckerOutput out = run();
  EXPECT_TRUE(out.errors.empty());
  ASSERT_EQ(out.violations.size(), 1u);
  EXPECT_EQ(out.violations[0].text, "Type 'string' is not assignable. Details follow.");
  EXPECT_EQ(out.violations[0].full_line, "const a: number = 'x';");
  const std::string cache = dir_.file(".tarnwick/cache");
  EXPECT_EQ(args(), "--noEmit\n--pretty\nfalse\n-p\n" + dir_.file("tsconfig.json") +
                        "\n--incremental\n--tsBuildInfoFile\n" + cache +
                        "/tsc-tsconfig.json.tsbuildinfo\n");
  // The cache directory made for the build info gets a .gitignore of "*".
  EXPECT_EQ(dir_.read(".tarnwick/cache/.gitignore"), "*\n");
}

TEST_F(TscRun, ProjectsFromTheTable) {
  compiler("exit 0\n");
  dir_.write("web/tsconfig.json", "{}\n");
  // The non-string entry 3 is skipped, and "incremental": false drops the build-info flags and
  // leaves the cache directory uncreated.
  EXPECT_TRUE(run(R"({"tsconfig": ["web/tsconfig.json", 3, "tsconfig.json"],
                      "incremental": false})")
                  .errors.empty());
  EXPECT_EQ(args(), "--noEmit\n--pretty\nfalse\n-p\n" + dir_.file("web/tsconfig.json") +
                        "\n--noEmit\n--pretty\nfalse\n-p\n" + dir_.file("tsconfig.json") + "\n");
  EXPECT_FALSE(platform::exists(dir_.file(".tarnwick/cache")));

  // Detection reports the listed project that is missing.
  EXPECT_EQ(detect(R"({"tsconfig": ["web/tsconfig.json", "app/tsconfig.json"]})"),
            "no app/tsconfig.json");
  // A non-array "tsconfig" falls back to the root tsconfig.json, which exists here; an empty array
  // means no projects, yet still counts as available.
  EXPECT_EQ(detect(R"({"tsconfig": 7})"), "available");
  EXPECT_EQ(detect(R"({"tsconfig": []})"), "available");
  ::unlink(dir_.file("node_modules/.bin/tsc.args").c_str());
  // The args file was removed first, so its absence proves the compiler was never started.
  EXPECT_TRUE(run(R"({"tsconfig": []})").errors.empty());
  EXPECT_FALSE(platform::exists(dir_.file("node_modules/.bin/tsc.args")));
  ::unlink(dir_.file("tsconfig.json").c_str());
  // With the root tsconfig.json gone, both the default and a non-array value report it missing.
  EXPECT_EQ(detect(), "no tsconfig.json");
  EXPECT_EQ(detect(R"({"tsconfig": true})"), "no tsconfig.json");
}

// Projects run side by side; their findings still come in project order.
TEST_F(TscRun, ParallelProjectsKeepTheirOrder) {
  // $5 is the -p project path, so only the "slow" project sleeps 1 s, and each project prints a
  // diagnostic under its own directory.
  compiler(
      "case \"$5\" in */slow/*) sleep 1;; esac\n"
      "echo \"${5%/tsconfig.json}/x.ts(1,1): error TS1: m\"\n");
  for (const char* p : {"slow/tsconfig.json", "b/tsconfig.json", "c/tsconfig.json"}) {
    dir_.write(p, "{}\n");
  }
  // Three projects with concurrency 3: the slow one finishes last, but its finding still comes
  // first.
  CheckerOutput out =
      run(R"({"tsconfig": ["slow/tsconfig.json", "b/tsconfig.json", "c/tsconfig.json"]})", 3);
  std::vector<std::string> files;
  for (const Violation& v : out.violations) files.push_back(v.file);
  EXPECT_THAT(files, ElementsAre(dir_.file("slow/x.ts"), dir_.file("b/x.ts"), dir_.file("c/x.ts")));
}

TEST_F(TscRun, CompilerWideErrorsAndFailures) {
  // The compiler-wide error becomes "tsc(<project>) failed: ..." while the diagnostic is still
  // kept as a violation.
  compiler(
      "echo \"error TS5083: Cannot read file '/p/tsconfig.base.json'.\"\n"
      "echo 'src/a.ts(1,7): error TS2322: Bad.'\nexit 2\n");
  CheckerOutput broken = run();
  EXPECT_THAT(broken.errors, ElementsAre("tsc(tsconfig.json) failed: TS5083: Cannot read file "
                                         "'/p/tsconfig.base.json'."));
  EXPECT_EQ(broken.violations.size(), 1u);

  // The compiler itself fell over: it checked nothing, so the run must not look clean.
  compiler("echo 'TypeError: Cannot read properties of undefined' >&2\nexit 1\n");
  // With no diagnostics, the stderr text becomes the failure message.
  EXPECT_THAT(run().errors, ElementsAre("tsc(tsconfig.json) failed: TypeError: Cannot read "
                                        "properties of undefined"));
  compiler("kill -9 $$\n");
  EXPECT_THAT(run().errors, ElementsAre("tsc(tsconfig.json) failed: killed by signal 9"));
  compiler("sleep 30\n");
  // "timeout" is in seconds; on expiry the process gets signal 15, and the message names both.
  EXPECT_THAT(run(R"({"timeout": 1})").errors,
              ElementsAre("tsc(tsconfig.json) failed: timed out after 1s (killed by signal 15)"));
  compiler("exit 0\n");
  EXPECT_TRUE(run().errors.empty());

  // Present but not executable: the lookup finds it, the start fails.
  ::chmod(dir_.file("node_modules/.bin/tsc").c_str(), 0644);
  // With mode 0644 the lookup still finds the file but starting it fails; only the prefix and
  // "ermission denied" are matched, as the rest is the system's error text.
  CheckerOutput unstartable = run();
  ASSERT_EQ(unstartable.errors.size(), 1u);
  EXPECT_THAT(unstartable.errors[0], ::testing::StartsWith("tsc(tsconfig.json) failed: "));
  EXPECT_THAT(unstartable.errors[0], HasSubstr("ermission denied"));
}

TEST_F(TscRun, SearchPathCompilerCarriesANotice) {
  testing::stand_in(dir_, "bin/tsc", "echo 'src/a.ts(1,7): error TS2322: Bad.'\n");
  {
    // PATH holds only the bin directory until this block ends.
    EnvGuard path("PATH", dir_.file("bin").c_str());
    EXPECT_EQ(detect(), "available");
    CheckerOutput out = run(R"({"incremental": false})");
    // A compiler from PATH still reports its diagnostics but adds this notice to errors.
    EXPECT_THAT(out.errors, ElementsAre("tsc: using PATH binary (version not pinned — results "
                                        "may differ from CI)"));
    EXPECT_EQ(out.violations.size(), 1u);
  }
  // With no compiler anywhere, detection gives the reason, and run returns neither errors nor
  // violations.
  EnvGuard nowhere("PATH", "/nonexistent");
  EXPECT_EQ(detect(), "no tsc binary (local or PATH)");
  CheckerOutput none = run();
  EXPECT_TRUE(none.errors.empty());
  EXPECT_TRUE(none.violations.empty());
}

}  // namespace
}  // namespace tarnwick
