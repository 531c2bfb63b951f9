/*
 * Runs run_scan on temporary projects and checks both the violations and the progress lines
 * written to stderr. stages strips the elapsed times so the sequence of lines can be compared
 * exactly. Each test sets TARNWICK_STAGE_DIAGNOSTICS through EnvGuard for its whole duration and
 * captures stderr around a single scan.
 */
#include "core/pipeline/scan.h"

#include <gtest/gtest.h>

#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using testing::EnvGuard;
using testing::TempProject;

Pattern as_any() {
  Pattern p;
  p.id = "as-any-cast";
  p.severity = "high";
  p.category = "convention";
  p.pattern = R"(as any\b)";
  p.resolution = "Type it.";
  return p;
}

// The progress lines of stderr without their elapsed values.
std::vector<std::string> stages(const std::string& err) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    // Every progress line must end in a newline. An unterminated tail fails the test and stops the
    // loop.
    EXPECT_NE(end, std::string::npos) << "unterminated line";
    if (end == std::string::npos) break;
    std::string line = err.substr(start, end - start);
    // Cut from the elapsed field onward, since its value varies from run to run.
    if (size_t e = line.find(" elapsed_ms="); e != std::string::npos) line.resize(e);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

const std::string kDiscoveryStart = "TARNWICK_PROGRESS stage=discovery event=start";
const std::string kDiscoveryEnd = "TARNWICK_PROGRESS stage=discovery event=end";
const std::string kRegexStart = "TARNWICK_PROGRESS stage=regex event=start";
const std::string kRegexEnd = "TARNWICK_PROGRESS stage=regex event=end";
const std::string kAstStart = "TARNWICK_PROGRESS stage=ast event=start";
const std::string kAstEnd = "TARNWICK_PROGRESS stage=ast event=end";

TEST(Scan, StagedRunWithoutScannedFilesEndsAfterDiscovery) {
  TempProject p;
  p.init_git();
  // Neither staged file is picked up for scanning, so the run stops after discovery and no regex
  // stage appears.
  p.write("lib/a.ts", "x as any;\n");
  p.write("src/readme.md", "x as any;\n");
  p.git({"add", "-A"});
  LoadedConfig config = p.config();
  config.rules = {as_any()};
  // A value of 0 still turns the progress lines on, as does the empty string in the next tests;
  // only the unset variable silences them.
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", "0");
  ScanResult result;
  std::string err = testing::capture_stderr([&] {
    result = run_scan(Scope{ScopeKind::staged, ""}, config, CheckerSwitch::on);
  });
  EXPECT_TRUE(result.violations.empty());
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(stages(err), (std::vector<std::string>{kDiscoveryStart, kDiscoveryEnd}));
}

TEST(Scan, FileRunReportsRegexFindingsWithStageLines) {
  TempProject p;
  p.write("src/a.ts", "ok\nconst y = x as any;\n");
  LoadedConfig config = p.config();
  config.rules = {as_any()};
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", "");
  ScanResult result;
  std::string err = testing::capture_stderr([&] {
    // The ./ prefix is dropped from the reported path. full_line and text are equal here because
    // the line has no leading whitespace.
    result = run_scan(Scope{ScopeKind::file, "./src/a.ts"}, config, CheckerSwitch::off);
  });
  ASSERT_EQ(result.violations.size(), 1u);
  EXPECT_EQ(result.violations[0],
            (Violation{"as-any-cast", "high", "convention", "src/a.ts", 2, "const y = x as any;",
                       "const y = x as any;", "Type it.", "regex"}));
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(stages(err), (std::vector<std::string>{kDiscoveryStart, kDiscoveryEnd, kRegexStart,
                                                   kRegexEnd, kAstStart, kAstEnd}));
}

TEST(Scan, RepositoryRunWithoutFilesGoesThroughEveryStage) {
  TempProject p;
  p.init_git();
  LoadedConfig config = p.config();
  config.rules = {as_any()};
  // A checker table adds the checkers stage. Its nested diff-shape stage is reported between the
  // checkers start and end lines, and aggregation follows.
  config.checker_tables["diff-shape"] = "{}";
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", "");
  ScanResult result;
  std::string err = testing::capture_stderr([&] {
    result = run_scan(Scope{ScopeKind::repo, ""}, config, CheckerSwitch::on);
  });
  EXPECT_TRUE(result.violations.empty());
  EXPECT_TRUE(result.messages.empty());
  EXPECT_EQ(stages(err), (std::vector<std::string>{
                             kDiscoveryStart, kDiscoveryEnd, kRegexStart, kRegexEnd, kAstStart,
                             kAstEnd, "TARNWICK_PROGRESS stage=checkers event=start",
                             "TARNWICK_PROGRESS stage=diff-shape event=start",
                             "TARNWICK_PROGRESS stage=diff-shape event=end",
                             "TARNWICK_PROGRESS stage=checkers event=end",
                             "TARNWICK_PROGRESS stage=aggregation event=start",
                             "TARNWICK_PROGRESS stage=aggregation event=end"}));
}

TEST(Scan, SilentWithoutTheVariable) {
  TempProject p;
  p.write("src/a.ts", "x as any;\n");
  LoadedConfig config = p.config();
  config.rules = {as_any()};
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", nullptr);
  ScanResult result;
  std::string err = testing::capture_stderr([&] {
    result = run_scan(Scope{ScopeKind::repo, ""}, config, CheckerSwitch::off);
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(result.violations.size(), 1u);
}

}  // namespace
}  // namespace tarnwick
