#include "core/audit/measures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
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

// The history log's key, and one commit of its output: the commit's line, then its name-status
// lines.
std::string history_key(int days) {
  return fmt::format(
      "-c|log.diffMerges=separate|log|--since={} days ago|-m|--name-status|"
      "--format=%x01%H%x01%T%x01%P%x01%an",
      days);
}

std::string logged(const std::string& hash, std::string_view author,
                   const std::vector<std::string>& changes, std::string_view parents = "p",
                   std::string_view tree = "t") {
  std::string out = fmt::format("\x01{}\x01{}\x01{}\x01{}\n\n", hash, tree, parents, author);
  for (const std::string& change : changes) out += change + "\n";
  return out;
}

// The same, under a hash of its own that starts with `fill`.
std::string logged(char fill, std::string_view author, const std::vector<std::string>& changes,
                   std::string_view parents = "p", std::string_view tree = "t") {
  static int made = 0;
  return logged(std::string(32, fill) + fmt::format("{:08x}", ++made), author, changes, parents,
                tree);
}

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
  // The churn of the window comes from the history log: paths as `--name-only` lists them (a
  // rename under its new path), trimmed.
  git.answers[history_key(90)] =
      logged('a', "Ann", {"M\tsrc/a.tsx"}) + logged('b', "Bob", {"M\tsrc/a.tsx", "A\tsrc/b.ts"}) +
      logged('c', "Ann",
             {"M\t  src/a.tsx  ", "R100\tsrc/old.astro\tsrc/page.astro", "D\tother/x.ts"});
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
  // One log per window, one revision query, one file query per hotspot.
  EXPECT_EQ(git.calls[history_key(90)], 1);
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
    for (int k = 0; k <= i; ++k) churn += logged('a', "Ann", {"M\t" + path});
    files.push_back({path, "x\n"});
  }
  git.answers[history_key(0)] = churn;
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

// A commit of the history log changing every path.
std::string commit(char fill, const std::vector<std::string>& paths) {
  std::vector<std::string> changes;
  for (const std::string& p : paths) changes.push_back("M\t" + p);
  return logged(fill, "Ann", changes);
}

TEST(AuditMeasures, CoChange) {
  FakeGit git;
  // a/x and b/y: 5 shared commits, a/x in 5 and b/y in 8: ratio 1.00. Same-area pair a/x, a/z
  // never reports. c/p and d/q share only 4.
  std::string log;
  for (int i = 0; i < 5; ++i) log += commit('a', {"src/a/x.ts", "src/b/y.ts", "src/a/z.ts"});
  for (int i = 0; i < 3; ++i) log += commit('b', {"src/b/y.ts"});
  for (int i = 0; i < 4; ++i) log += commit('c', {"src/c/p.ts", "src/d/q.ts"});
  // Six commits of two files with spaces in their names, one in "(root)"; the first renames it,
  // which counts for the new path only.
  log += logged('d', "Ann", {"R097\tsrc/old.ts\tsrc/top.ts", "M\tsrc/e f/g.ts"});
  for (int i = 0; i < 5; ++i) log += commit('d', {"src/e f/g.ts", "src/top.ts"});
  std::vector<std::string> many;
  for (int i = 0; i < 21; ++i) many.push_back("src/m" + std::to_string(i) + "/f.ts");
  for (int i = 0; i < 6; ++i) log += commit('e', many);  // too wide to count
  // A merge lists no paths, as in `log --name-only`.
  log += logged('f', "Ann", {}, "p q");
  git.answers[history_key(90)] = log;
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
  EXPECT_EQ(git.calls.size(), 1u);

  AuditReport wide;
  git.answers[history_key(90)] = commit('f', many);
  add_co_change(MeasureInputs{.project_root = "/nonexistent",
                              .window_days = 90,
                              .files = {},
                              .roots = {"src"},
                              .git = git.runner()},
                wide);
  EXPECT_THAT(wide.sections, IsEmpty());
  EXPECT_THAT(wide.notices, ElementsAre("co-change skipped (no git history)"));
}

TEST(AuditMeasures, HistoryLog) {
  const std::string out =
      "ignored before the first commit\n" +
      logged(std::string(40, 'a'), "Ann \x01 Lee", {"M\tsrc/a.ts", "R100\tsrc/b.ts\tlib/b.ts"}) +
      logged('b', "", {"C075\tsrc/a.ts\tsrc/c.ts", "D\t\"src/t\\t\\303\\274.ts\""}, "") +
      // `-m`: a merge once for each parent it differs from.
      logged(std::string(40, 'c'), "Bob", {"M\tsrc/x.ts"}, "p q", "T") +
      logged(std::string(40, 'c'), "Bob", {"M\tsrc/y.ts", "M\tsrc/z.ts"}, "p q", "T");
  const std::vector<HistoryCommit> commits = parse_history(out);
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[0].hash, std::string(40, 'a'));
  EXPECT_EQ(commits[0].author, "Ann \x01 Lee");
  EXPECT_THAT(commits[0].parents, ElementsAre("p"));
  EXPECT_THAT(commits[0].listed, ElementsAre("src/a.ts", "lib/b.ts"));
  EXPECT_THAT(commits[0].changed, ElementsAre(ElementsAre("src/a.ts", "src/b.ts", "lib/b.ts")));
  // A copy's source stays as it was; quoted paths are listed as printed, compared unquoted.
  EXPECT_THAT(commits[1].parents, IsEmpty());
  EXPECT_THAT(commits[1].listed, ElementsAre("src/c.ts", "\"src/t\\t\\303\\274.ts\""));
  EXPECT_THAT(commits[1].changed, ElementsAre(ElementsAre("src/c.ts", "src/t\tü.ts")));
  EXPECT_THAT(commits[2].parents, ElementsAre("p", "q"));
  EXPECT_EQ(commits[2].tree, "T");
  EXPECT_THAT(commits[2].listed, IsEmpty());
  EXPECT_THAT(commits[2].changed,
              ElementsAre(ElementsAre("src/x.ts"), ElementsAre("src/y.ts", "src/z.ts")));
  EXPECT_EQ(unquote_path("\"a\\\"b\\\\c\\n\""), "a\"b\\c\n");
  EXPECT_EQ(unquote_path("\"plain"), "\"plain");

  EXPECT_EQ(churn_text(commits), "src/a.ts\nlib/b.ts\nsrc/c.ts\n\"src/t\\t\\303\\274.ts\"\n");
  // The co-change reader sees what `--format=%H --name-only` prints, a path of 40 hexadecimal
  // digits taken for a commit included.
  const std::string hex(40, 'f');
  const std::vector<HistoryCommit> odd =
      parse_history(logged(std::string(40, 'a'), "Ann", {"M\tx", "M\t" + hex, "M\ty"}));
  EXPECT_EQ(co_change_text(odd), std::string(40, 'a') + "\nx\n" + hex + "\ny\n");
  EXPECT_THAT(parse_commit_paths(co_change_text(odd)),
              ElementsAre(ElementsAre("x"), ElementsAre("y")));
}

// The area lines of the knowledge section, from the history log or, where `per_area` holds them,
// from one authors query per area.
struct KnowledgeRun {
  std::vector<std::string> lines;
  std::map<std::string, int> calls;
};

KnowledgeRun knowledge(const std::string& history, const std::vector<std::string>& roots,
                       const std::string& prefix = "\n",
                       const std::map<std::string, std::string>& more = {}) {
  FakeGit git;
  git.answers = more;
  git.answers[history_key(90)] = history;
  git.answers["rev-parse|--show-prefix"] = prefix;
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
                              .roots = roots,
                              .git = git.runner()},
                report);
  EXPECT_EQ(report.sections.size(), 1u);
  return {report.sections.empty() ? std::vector<std::string>{} : report.sections[0].lines,
          git.calls};
}

// A history without merges, newest first: each commit's parent is the next, the last is the root.
std::string linear(const std::vector<std::pair<std::string, std::vector<std::string>>>& commits) {
  std::string out;
  for (size_t i = 0; i < commits.size(); ++i) {
    const std::string parent = i + 1 < commits.size() ? fmt::format("{:040x}", i + 2) : "";
    out += logged(fmt::format("{:040x}", i + 1), commits[i].first, commits[i].second, parent);
  }
  return out;
}

TEST(AuditMeasures, KnowledgeFromTheHistoryLog) {
  const std::string log = linear({
      {"Ann", {"M\tsrc/ui/a.ts"}},
      {"Ann", {"M\tsrc/ui/a.ts"}},
      // One commit changing an area twice counts once.
      {"Ann", {"M\tsrc/ui/a.ts", "M\tsrc/ui/b.ts"}},
      // A rename counts for the area it left and the one it entered.
      {"Bob", {"R100\tsrc/idle/d.ts\tsrc/ui/d.ts"}},
      {"Cy", {"M\tsrc/db/c.ts"}},
      {"Cy", {"M\tsrc/db/c.ts"}},
      {"Cy", {"M\tsrc/db/c.ts"}},
      {"Cy", {"M\tsrc/db/c.ts"}},
      // `:(literal)src/db` matches a file "src/db" as well as the directory, and so does
      // `:(glob)src/*`; "src/dbx" is another area.
      {"Cy", {"A\tsrc/db"}},
      {"Zed", {"M\tsrc/dbx/y.ts", "M\tother/x.ts"}},
      // The root area: names directly inside src, quoted ones too; nothing deeper.
      {"Dee", {"A\tsrc/top.ts"}},
      {"Ed", {"M\t\"src/t\\303\\266p.ts\""}},
      // An empty author name counts for nobody.
      {"", {"M\tsrc/db/c.ts", "M\tsrc/top.ts"}},
      // The root commit counts for the areas its files lie in.
      {"Ann", {"A\tsrc/ui/a.ts"}},
  });
  const KnowledgeRun run = knowledge(log, {"src"});
  EXPECT_THAT(
      run.lines,
      ElementsAre("src/db: Cy 100% (5 commits)  ⚠ concentrated", "src/idle: Bob 100% (1 commits)",
                  "src/ui: Ann 80% (4 commits)  ⚠ concentrated", "src/(root): Cy 33% (1 commits)"));
  // The history log and where the project root lies: no query per area.
  EXPECT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls.at(history_key(90)), 1);
  EXPECT_EQ(run.calls.at("rev-parse|--show-prefix"), 1);
}

TEST(AuditMeasures, KnowledgeAsksPerAreaWhereTheLogCannotTell) {
  const std::string plain = logged('a', "Ann", {"M\tsrc/ui/a.ts"});
  const std::vector<std::string> per_area = {"src/db: Cy 100% (4 commits)",
                                             "src/ui: Ann 80% (4 commits)  ⚠ concentrated",
                                             "src/(root): Dee 50% (1 commits)"};
  struct Case {
    std::string what;
    std::string history;
    std::vector<std::string> roots;
    std::string prefix;
  };
  const Case cases[] = {
      // `-m` printed one difference of two, and the parents' trees are outside the window.
      {"a merge with a parent unknown",
       plain + logged('b', "Ann", {"M\tsrc/ui/a.ts"}, "p q"),
       {"src"},
       "\n"},
      // Neither parent has the merge's tree, yet one difference is missing.
      {"a merge the trees do not explain",
       logged(std::string(40, 'f'), "Ann", {"M\tsrc/ui/a.ts"},
              std::string(40, 'a') + " " + std::string(40, 'c'), "T") +
           logged(std::string(40, 'a'), "Ann", {"M\tsrc/ui/a.ts"}) +
           logged(std::string(40, 'c'), "Ann", {"M\tsrc/db/c.ts"}),
       {"src"},
       "\n"},
      {"a root commit without paths", plain + logged('b', "Ann", {}, ""), {"src"}, "\n"},
      {"a project root below the top", plain, {"src"}, "sub/\n"},
      {"a root git would normalise", plain, {"src", "./lib"}, "\n"},
  };
  for (const Case& c : cases) {
    const KnowledgeRun run = knowledge(c.history, c.roots, c.prefix);
    EXPECT_EQ(run.lines, per_area) << c.what;
    // The history log, at most the prefix, then one authors query per area.
    size_t authors = 0;
    for (const auto& [key, count] : run.calls) {
      EXPECT_EQ(count, 1) << c.what << ": " << key;
      authors += key.find("--format=%an") != std::string::npos;
    }
    EXPECT_EQ(authors, c.roots.size() + 3) << c.what;
  }
}

TEST(AuditMeasures, KnowledgeWalksMergesAsGitDoes) {
  const auto hash = [](char c) { return std::string(40, c); };
  // R: the root. A (main) and B (a branch) both make the same change to src/db/c.ts; M merges B
  // into A. F changes src/idle on top of M, and N merges F into M without anything of its own.
  std::string log;
  log += logged(hash('1'), "Ed", {"M\tsrc/idle/d.ts"}, hash('3') + " " + hash('2'), "TF");
  log += logged(hash('2'), "Flo", {"M\tsrc/idle/d.ts"}, hash('3'), "TF");
  log += logged(hash('3'), "Dee", {"A\tsrc/ui/b.ts"}, hash('5') + " " + hash('4'), "TM");
  log += logged(hash('3'), "Dee", {"M\tsrc/ui/a.ts"}, hash('5') + " " + hash('4'), "TM");
  log += logged(hash('4'), "Cy", {"A\tsrc/ui/b.ts", "M\tsrc/db/c.ts"}, hash('6'), "TB");
  log += logged(hash('5'), "Bob", {"M\tsrc/ui/a.ts", "M\tsrc/db/c.ts"}, hash('6'), "TA");
  log +=
      logged(hash('6'), "Ann", {"A\tsrc/ui/a.ts", "A\tsrc/db/c.ts", "A\tsrc/idle/d.ts"}, "", "TR");
  const KnowledgeRun run = knowledge(log, {"src"});
  // src/db: M equals A there, so git follows A alone and never meets B. src/idle: N's one
  // difference is against M (it has F's tree), so git follows F. src/ui: M differs from both
  // parents, so it is listed and both sides are followed.
  EXPECT_THAT(run.lines, ElementsAre("src/db: Ann 50% (1 commits)", "src/idle: Ann 50% (1 commits)",
                                     "src/ui: Ann 25% (1 commits)"));
  EXPECT_EQ(run.calls.size(), 2u);
}

TEST(AuditMeasures, KnowledgeAsksForTheTreesOfParentsBeforeTheWindow) {
  const auto hash = [](char c) { return std::string(40, c); };
  // N merges X, from before the window, into M and has X's tree: its one difference is against M.
  const std::string log =
      logged(hash('1'), "Ed", {"M\tsrc/idle/d.ts"}, hash('3') + " " + hash('9'), "TX") +
      logged(hash('3'), "Dee", {"M\tsrc/ui/a.ts"}, hash('6'), "TM") +
      logged(hash('6'), "Ann", {"A\tsrc/ui/a.ts", "A\tsrc/idle/d.ts"}, "", "TR");
  const std::string trees = "rev-parse|" + hash('9') + "^{tree}";
  const KnowledgeRun run = knowledge(log, {"src"}, "\n", {{trees, "TX\n"}});
  // src/idle: N equals X there, so git follows X, which lies before the window.
  EXPECT_THAT(run.lines, ElementsAre("src/ui: Ann 50% (1 commits)"));
  EXPECT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls.at(trees), 1);
}

// The knowledge lines from the history log against git's own per-area logs, on a real repository
// with renames across roots, names git quotes, names outside ASCII and an area whose name is a
// prefix of another's.
TEST(AuditMeasures, KnowledgeMatchesGitsPerAreaLogs) {
  testing::TempDir dir;
  dir.init_git();
  // A configuration that would make `-m` combine a merge's parents into one difference.
  dir.git({"config", "log.diffMerges", "combined"});
  const auto commit_as = [&](const std::string& author) {
    dir.git({"add", "-A"});
    dir.git(
        {"commit", "-q", "-m", "change", "--author=" + author + " <" + author + "@example.com>"});
  };
  dir.write("src/ui/a.ts", "a\n");
  dir.write("src/ui/keep.ts", "k\n");
  dir.write("src/top.ts", "t\n");
  dir.write("src/we ird/\"q\".ts", "q\n");
  dir.write("src/\xc3\xbc/b.ts", "b\n");
  dir.write("src/ui2/c.ts", "c\n");
  dir.write("lib/x/y.ts", "y\n");
  commit_as("Ann");
  dir.git({"mv", "src/ui/a.ts", "lib/x/a.ts"});
  commit_as("Bob");
  dir.write("src/top.ts", "t2\n");
  dir.write("src/ui2/c.ts", "c2\n");
  commit_as("Cy");
  dir.write("src/we ird/\"q\".ts", "q2\n");
  dir.write("lib/top.ts", "l\n");
  commit_as("Ann");
  dir.write("src/\xc3\xbc/b.ts", "b2\n");
  commit_as("Dee");
  // A branch and main change different files of lib/x; the merge differs from both parents there.
  dir.git({"checkout", "-q", "-b", "side"});
  dir.write("src/ui2/c.ts", "c3\n");
  dir.write("lib/x/y.ts", "y2\n");
  commit_as("Eve");
  dir.git({"checkout", "-q", "main"});
  dir.write("src/ui/keep.ts", "k2\n");
  dir.write("lib/x/a.ts", "a2\n");
  commit_as("Fay");
  dir.git({"-c", "user.name=Gus", "merge", "-q", "--no-ff", "-m", "merge side", "side"});
  // The same change on a branch and on main: the merge equals main there.
  dir.git({"checkout", "-q", "-b", "pick"});
  dir.write("src/we ird/\"q\".ts", "q3\n");
  commit_as("Hal");
  dir.git({"checkout", "-q", "main"});
  dir.write("src/we ird/\"q\".ts", "q3\n");
  commit_as("Ivy");
  dir.git({"-c", "user.name=Gus", "merge", "-q", "--no-ff", "-m", "merge pick", "pick"});
  // A merge of a branch main had not moved from: the merge has the branch's tree.
  dir.git({"checkout", "-q", "-b", "up"});
  dir.write("src/top.ts", "t3\n");
  commit_as("Jo");
  dir.git({"checkout", "-q", "main"});
  dir.git({"-c", "user.name=Gus", "merge", "-q", "--no-ff", "-m", "merge up", "up"});

  const std::vector<SourceFile> files = {{"src/ui/keep.ts", ""},      {"src/top.ts", ""},
                                         {"src/we ird/\"q\".ts", ""}, {"src/\xc3\xbc/b.ts", ""},
                                         {"src/ui2/c.ts", ""},        {"lib/x/y.ts", ""},
                                         {"lib/x/a.ts", ""},          {"lib/top.ts", ""}};
  const GitRunner real = project_git(dir.path());
  int per_area = 0;
  // Claiming a project root below the top of the work tree makes the audit ask git per area.
  const GitRunner asking = [&](const std::vector<std::string>& args) -> std::string {
    if (args == prefix_args()) return "sub/\n";
    per_area += std::ranges::find(args, "--format=%an") != args.end();
    return real(args);
  };
  AuditReport from_log;
  AuditReport from_git;
  add_knowledge(MeasureInputs{.project_root = dir.path(),
                              .window_days = 90,
                              .files = files,
                              .roots = {"src", "lib"},
                              .git = real},
                from_log);
  add_knowledge(MeasureInputs{.project_root = dir.path(),
                              .window_days = 90,
                              .files = files,
                              .roots = {"src", "lib"},
                              .git = asking},
                from_git);
  EXPECT_EQ(per_area, 7);  // lib/(root), lib/x, src/(root), src/ui, src/ui2, src/we ird, src/ü
  ASSERT_EQ(from_log.sections.size(), 1u);
  ASSERT_EQ(from_git.sections.size(), 1u);
  EXPECT_EQ(from_log.sections[0].lines, from_git.sections[0].lines);
  EXPECT_THAT(from_log.sections[0].lines,
              ElementsAre("lib/(root): Ann 100% (1 commits)",
                          // Hal's change on the branch is not met: the merge equals main there.
                          "src/we ird: Ann 67% (2 commits)", "src/\xc3\xbc: Ann 50% (1 commits)",
                          // Jo's branch is followed: the merge has its tree.
                          "src/(root): Ann 33% (1 commits)",
                          // Bob's rename counts where the file came from.
                          "src/ui: Ann 33% (1 commits)", "src/ui2: Ann 33% (1 commits)",
                          // Ann, Bob (the rename), Eve, Fay and the merge, which differs from both
                          // parents there.
                          "lib/x: Ann 20% (1 commits)"));
}

}  // namespace
}  // namespace tarnwick
