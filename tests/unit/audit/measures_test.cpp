#include "core/audit/measures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "tests/support/temp_dir.h"

namespace tarnwick {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A git that answers from a table keyed by the joined arguments and counts every call.
struct FakeGit {
  std::map<std::string, std::string> answers;
  std::map<std::string, int> calls;

  GitRunner runner() {
    return [this](const std::vector<std::string>& args) {
      std::string key;
      for (const std::string& a : args) key += (key.empty() ? "" : "|") + a;
      ++calls[key];
      auto found = answers.find(key);
      return found == answers.end() ? std::string() : found->second;
    };
  }
};

std::string repeat(std::string_view line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += std::string(line) + "\n";
  return out;
}

TEST(AuditMeasures, WindowsBeforeTheEpochAskForAllHistory) {
  EXPECT_EQ(churn_args(90)[1], "--since=90 days ago");
  const std::string longest = churn_args(4294967295u)[1];
  EXPECT_NE(longest, "--since=4294967295 days ago");
  // Days since 1970, less one: five digits for the next two centuries.
  EXPECT_EQ(longest.size(), std::string("--since=20000 days ago").size()) << longest;
  EXPECT_EQ(window_start_args(4294967295u)[2], "--before=" + longest.substr(8));
}

TEST(AuditMeasures, SizeCounts) {
  EXPECT_EQ(loc("a\n  \n\tb\n\n"), 2u);
  EXPECT_EQ(loc(""), 0u);
  EXPECT_EQ(function_count("function f() {}\nconst g = () => 1;\nmyfunction(); functions"), 2u);
}

TEST(AuditMeasures, Areas) {
  const std::vector<std::string> roots = {"src", "src/app", "lib"};
  EXPECT_EQ(area_of("src/ui/a.ts", roots), "src/ui");
  EXPECT_EQ(area_of("src/a.ts", roots), "src/(root)");
  // The first root that holds the path wins, even when a later one is deeper.
  EXPECT_EQ(area_of("src/app/x/a.ts", roots), "src/app");
  EXPECT_EQ(area_of("srcx/a.ts", roots), std::nullopt);
  EXPECT_EQ(area_of("lib/a/b/c.ts", roots), "lib/a");
  // The root area names the files directly inside its root; other areas are taken literally.
  EXPECT_EQ(area_pathspec("src/(root)"), ":(glob)src/*");
  EXPECT_EQ(area_pathspec("we[ir]d/(root)"), ":(glob)we\\[ir\\]d/*");
  EXPECT_EQ(area_pathspec("src/ui"), ":(literal)src/ui");
}

TEST(AuditMeasures, HotspotsNeedHistory) {
  FakeGit git;
  AuditReport report;
  add_hotspots(MeasureInputs{.project_root = "/nonexistent",
                             .window_days = 90,
                             .files = {{"src/a.ts", "x\n"}},
                             .roots = {"src"},
                             .git = git.runner()},
               report);
  EXPECT_THAT(report.sections, IsEmpty());
  EXPECT_THAT(report.notices, ElementsAre("hotspots skipped (no git history)"));
}

TEST(AuditMeasures, HotspotLines) {
  testing::TempDir dir;
  dir.write("src/a.tsx", "");
  dir.write("src/a.test.tsx", "");
  dir.write("src/page.astro", "");
  dir.write("src/page.test.ts", "");
  FakeGit git;
  // a.tsx: 3 commits in 90 days, 2 of them in the last 30: acceleration (2/30)/(3/90) = 2.
  // b.ts: only in the last 30 days of a 0-day window would divide by zero; here 1 of 1.
  git.answers["log|--since=90 days ago|--name-only|--format="] =
      "src/a.tsx\n\nsrc/a.tsx\nsrc/b.ts\n  src/a.tsx  \nsrc/page.astro\nother/x.ts\n";
  git.answers["log|--since=30 days ago|--name-only|--format="] = "src/a.tsx\nsrc/a.tsx\n";
  git.answers["rev-list|-1|--before=90 days ago|HEAD"] = "abc123\n";
  git.answers["show|abc123:src/a.tsx"] = "one\n";
  git.answers["show|abc123:src/b.ts"] = "1\n2\n3\n4\n";
  std::vector<SourceFile> files = {
      {"src/a.tsx", "function f() {}\nconst g = () => 1;\nx\n"},  // loc 3, 2 functions
      {"src/b.ts", "a\nb\n"},                                     // loc 2, no functions
      {"src/page.astro", "p\n"},
      {"src/quiet.ts", "never touched\n"},
  };
  AuditReport report;
  add_hotspots(MeasureInputs{.project_root = dir.path(),
                             .window_days = 90,
                             .files = files,
                             .roots = {"src"},
                             .git = git.runner()},
               report);
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_EQ(report.sections[0].title, "Hotspots (churn x size)");
  EXPECT_THAT(report.sections[0].lines,
              ElementsAre("1. src/a.tsx  churn=3 loc=3 score=18 accel=2.00  +2 loc",
                          "2. src/b.ts  churn=1 loc=2 score=2 accel=0.00  UNTESTED",
                          "3. src/page.astro  churn=1 loc=1 score=1 accel=0.00"));
  // One churn query per window, one revision query, one file query per hotspot.
  EXPECT_EQ(git.calls["log|--since=90 days ago|--name-only|--format="], 1);
  EXPECT_EQ(git.calls["log|--since=30 days ago|--name-only|--format="], 1);
  EXPECT_EQ(git.calls["rev-list|-1|--before=90 days ago|HEAD"], 1);
  EXPECT_EQ(git.calls.size(), 6u);
}

TEST(AuditMeasures, HotspotsZeroDayWindowAndTopTen) {
  FakeGit git;
  std::string churn;
  std::vector<SourceFile> files;
  for (int i = 0; i < 12; ++i) {
    const std::string path = "src/f" + std::to_string(10 + i) + ".ts";
    churn += repeat(path, i + 1);
    files.push_back({path, "x\n"});
  }
  git.answers["log|--since=0 days ago|--name-only|--format="] = churn;
  git.answers["log|--since=30 days ago|--name-only|--format="] = "src/f21.ts\n";
  AuditReport report;
  add_hotspots(MeasureInputs{.project_root = "/nonexistent",
                             .window_days = 0,
                             .files = files,
                             .roots = {"src"},
                             .git = git.runner()},
               report);
  ASSERT_EQ(report.sections.size(), 1u);
  const std::vector<std::string>& lines = report.sections[0].lines;
  ASSERT_EQ(lines.size(), 10u);
  // No rate in a 0-day window: recent changes make the acceleration infinite, none make it 0.
  EXPECT_EQ(lines[0], "1. src/f21.ts  churn=12 loc=1 score=12 accel=∞  UNTESTED");
  EXPECT_EQ(lines[9], "10. src/f12.ts  churn=3 loc=1 score=3 accel=0.00  UNTESTED");
  // No revision before the window: no growth, and no file queries.
  EXPECT_EQ(git.calls.size(), 3u);
}

TEST(AuditMeasures, FileShape) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string four_of_four = repeat("export const a = 1;", 4);
  const std::string nine_of_ten = repeat("export function f() {}", 9) + "type T = 1;\n";
  const Case cases[] = {
      {four_of_four, {}},
      {nine_of_ten, {"shallow export surface: m.ts (9/10 exported)"}},
      {repeat("export const a = 1;", 4) + "let b;\nlet c;\n", {}},
      {"// barrel\n/* doc\n * more */\nexport * from './a';\nexport { b, c } from \"./b\";\n",
       {"barrel: m.ts"}},
      {"export * from './a';\nexport { b } from './b';\nconst x = 1;\n", {}},
      {"// only comments\n/* here */\n", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_shape_lines(SourceFile{"m.ts", c.text}), c.lines) << c.text;
  }
}

std::string module_json(const std::vector<std::pair<std::string, std::vector<std::string>>>& mods) {
  std::string out = R"({"modules":[)";
  for (size_t i = 0; i < mods.size(); ++i) {
    if (i) out += ",";
    out += R"({"source":")" + mods[i].first + R"(","dependencies":[)";
    for (size_t j = 0; j < mods[i].second.size(); ++j) {
      if (j) out += ",";
      out += R"({"resolved":")" + mods[i].second[j] + R"("})";
    }
    out += "]}";
  }
  return out + "]}";
}

TEST(AuditMeasures, ModuleGraph) {
  std::vector<std::pair<std::string, std::vector<std::string>>> mods;
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back("src/m" + std::to_string(i) + ".ts");
  // The god also depends on itself, twice on m0 and on a package: none of that counts.
  std::vector<std::string> god_deps = eight;
  god_deps.insert(god_deps.end(), {"src/god.ts", "src/m0.ts", "node_modules/x/index.js"});
  mods.push_back({"src/god.ts", god_deps});
  for (const std::string& m : eight) mods.push_back({m, {}});
  mods.push_back({"src/leaf-user.ts", {"src/m1.ts"}});  // m1 now has two consumers
  mods.push_back({"node_modules/x/index.js", {"src/m2.ts"}});
  mods.push_back({"src/only.ts", {"src/m3.ts"}});
  // m0 -> only -> m3: both have one consumer and one dependency; m2's other consumer is a package.
  mods[1].second = {"src/only.ts"};
  std::string json = module_json(mods);
  json.insert(json.size() - 2, R"(,{"dependencies":[]},{"source":7})");
  EXPECT_THAT(module_graph_lines(json), ElementsAre("fan-out god: src/god.ts (out=8)",
                                                    "single-consumer: src/m0.ts (in=1 out=1)",
                                                    "single-consumer: src/only.ts (in=1 out=1)"));
  EXPECT_THAT(module_graph_lines("not json"), IsEmpty());
}

TEST(AuditMeasures, ModuleShapeNoticesAndCap) {
  std::vector<SourceFile> files;
  for (int i = 0; i < 30; ++i) {
    files.push_back({"src/b" + std::to_string(i) + ".ts", "export * from './x';\n"});
  }
  const MeasureInputs in{.project_root = "/nonexistent",
                         .window_days = 90,
                         .files = files,
                         .roots = {"src"},
                         .git = FakeGit{}.runner()};
  AuditReport without;
  add_module_shape(in, std::nullopt, without);
  ASSERT_EQ(without.sections.size(), 1u);
  EXPECT_EQ(without.sections[0].lines.size(), 20u);
  EXPECT_EQ(without.sections[0].lines[0], "barrel: src/b0.ts");
  EXPECT_THAT(without.notices, ElementsAre("module graph skipped (no depcruise config)"));

  AuditReport failed;
  add_module_shape(in, ModuleGraphSource([] {
                     return std::expected<std::string, std::string>(std::unexpected("boom"));
                   }),
                   failed);
  EXPECT_EQ(failed.sections[0].lines.size(), 20u);
  EXPECT_THAT(failed.notices, ElementsAre("module graph skipped (boom)"));
}

std::string commit(char fill, const std::vector<std::string>& paths) {
  std::string out(40, fill);
  out += "\n\n";
  for (const std::string& p : paths) out += p + "\n";
  return out;
}

TEST(AuditMeasures, CoChange) {
  FakeGit git;
  std::string log = "stray/before.ts\n";
  // a/x and b/y: 5 shared commits, a/x in 5 and b/y in 8: ratio 1.00. Same-area pair a/x, a/z
  // never reports. c/p and d/q share only 4.
  for (int i = 0; i < 5; ++i) log += commit('a', {"src/a/x.ts", "src/b/y.ts", "src/a/z.ts"});
  for (int i = 0; i < 3; ++i) log += commit('b', {"src/b/y.ts"});
  for (int i = 0; i < 4; ++i) log += commit('c', {"src/c/p.ts", "src/d/q.ts"});
  // Six commits of two files with spaces in their names, one in "(root)".
  for (int i = 0; i < 6; ++i) log += commit('d', {"src/e f/g.ts", "src/top.ts"});
  std::vector<std::string> many;
  for (int i = 0; i < 21; ++i) many.push_back("src/m" + std::to_string(i) + "/f.ts");
  for (int i = 0; i < 6; ++i) log += commit('e', many);  // too wide to count
  git.answers["log|--since=90 days ago|--name-only|--format=%H"] = log;
  AuditReport report;
  add_co_change(MeasureInputs{.project_root = "/nonexistent",
                              .window_days = 90,
                              .files = {},
                              .roots = {"src"},
                              .git = git.runner()},
                report);
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_THAT(report.sections[0].lines,
              ElementsAre("1. src/e f/g.ts ↔ src/top.ts  shared=6 ratio=1.00",
                          "2. src/a/x.ts ↔ src/b/y.ts  shared=5 ratio=1.00",
                          "3. src/a/z.ts ↔ src/b/y.ts  shared=5 ratio=1.00"));
  EXPECT_THAT(report.notices, IsEmpty());

  AuditReport wide;
  git.answers["log|--since=90 days ago|--name-only|--format=%H"] = commit('f', many);
  add_co_change(MeasureInputs{.project_root = "/nonexistent",
                              .window_days = 90,
                              .files = {},
                              .roots = {"src"},
                              .git = git.runner()},
                wide);
  EXPECT_THAT(wide.sections, IsEmpty());
  EXPECT_THAT(wide.notices, ElementsAre("co-change skipped (no git history)"));
}

TEST(AuditMeasures, Knowledge) {
  FakeGit git;
  git.answers["log|--since=90 days ago|--format=%an|--|:(literal)src/ui"] =
      "Ann\nAnn\nBob\nAnn\nAnn\n";
  git.answers["log|--since=90 days ago|--format=%an|--|:(literal)src/db"] = repeat("Cy", 4);
  git.answers["log|--since=90 days ago|--format=%an|--|:(glob)src/*"] = "Dee\nEd\n";
  AuditReport report;
  add_knowledge(MeasureInputs{.project_root = "/nonexistent",
                              .window_days = 90,
                              .files = {{"src/ui/a.ts", ""},
                                        {"src/ui/b.ts", ""},
                                        {"src/db/c.ts", ""},
                                        {"src/idle/d.ts", ""}},
                              .roots = {"src"},
                              .git = git.runner()},
                report);
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_THAT(report.sections[0].lines, ElementsAre("src/db: Cy 100% (4 commits)",
                                                    "src/ui: Ann 80% (4 commits)  ⚠ concentrated",
                                                    "src/(root): Dee 50% (1 commits)"));
  // One authors query per area, the root area included.
  EXPECT_EQ(git.calls.size(), 4u);
  for (const auto& [key, count] : git.calls) EXPECT_EQ(count, 1) << key;
}

}  // namespace
}  // namespace tarnwick
