/*
 * Tests run_regex_stage, which applies regex rules to the listed files under a project root and
 * returns findings and per-file messages. scan_with runs the fast stage on three threads and
 * requires its whole result to equal run_regex_stage_plain's, so most tests check both algorithms
 * at once. scan keeps only the findings, and where reduces them to (id, file, line) triples in the
 * stage's order. Each test writes files into a TempProject and compares the triples, excerpts or
 * messages it expects.
 */
#include "core/scan/regex_stage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/scan/source_text.h"
#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using testing::TempProject;
using Paths = std::vector<std::string>;

// Builds a rule with a fixed severity, category and resolution; flags stay unset unless passed, as
// the caseless test passes "i".
Pattern rule(std::string id, std::string pattern, std::optional<std::string> flags = {}) {
  Pattern p;
  p.id = std::move(id);
  p.severity = "high";
  p.category = "convention";
  p.pattern = std::move(pattern);
  p.flags = std::move(flags);
  p.resolution = "fix it";
  return p;
}

// The stage on several threads, checked against the plain algorithm on every call.
RegexStageResult scan_with(const TempProject& p, const std::vector<Pattern>& rules,
                           const Paths& paths, ScopeKind scope,
                           const ContentOverrides* contents = nullptr) {
  // RegexStageOptions{3, contents} asks for three threads and passes the content overrides; null
  // means every file is read from disk.
  auto fast = run_regex_stage(rules, scope, p.path(), paths, RegexStageOptions{3, contents});
  EXPECT_EQ(fast, run_regex_stage_plain(rules, scope, p.path(), paths, contents));
  return fast;
}

std::vector<Violation> scan(const TempProject& p, const std::vector<Pattern>& rules,
                            const Paths& paths, ScopeKind scope = ScopeKind::repo) {
  return scan_with(p, rules, paths, scope).violations;
}

// (id, file, line) of each finding, in order.
using Where = std::vector<std::tuple<std::string, std::string, uint32_t>>;
Where where(const std::vector<Violation>& found) {
  Where w;
  for (const auto& v : found) w.emplace_back(v.id, v.file, v.line);
  return w;
}

TEST(RegexStage, FillsTheFindingFromTheRuleAndTheLine) {
  TempProject p;
  p.write("src/a.ts", "ok\n  const x = foo as any; // as any as any\n");
  Pattern r = rule("as-any-cast", R"(as any\b)");
  // An empty category is carried into the finding as it is.
  r.category = "";
  auto found = scan(p, {r}, {"src/a.ts"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (Violation{"as-any-cast", "high", "", "src/a.ts", 2,
                                 "  const x = foo as any; // as any as any",
                                 "const x = foo as any; // as any as any", "fix it", "regex"}));
}

TEST(RegexStage, OrderedByRuleThenFileThenLine) {
  TempProject p;
  p.write("src/b.ts", "beta\nalpha\n");
  p.write("src/a.ts", "alpha\nx\nalpha beta\n");
  p.write("src/B.ts", "alpha\n");
  // Enumerated in staged order, not sorted.
  auto found = scan(p, {rule("r-beta", "beta"), rule("r-alpha", "alpha")},
                    {"src/b.ts", "src/a.ts", "src/B.ts"}, ScopeKind::staged);
  // Rules keep their given order, so r-beta comes first; within a rule, files sort by bytes, so
  // "src/B.ts" precedes "src/a.ts", which precedes "src/b.ts"; lines then ascend.
  EXPECT_EQ(where(found), (Where{{"r-beta", "src/a.ts", 3},
                                 {"r-beta", "src/b.ts", 1},
                                 {"r-alpha", "src/B.ts", 1},
                                 {"r-alpha", "src/a.ts", 1},
                                 {"r-alpha", "src/a.ts", 3},
                                 {"r-alpha", "src/b.ts", 2}}));
}

TEST(RegexStage, LinesSplitAtLineFeedsKeepingCarriageReturns) {
  TempProject p;
  p.write("src/crlf.ts", "a\r\nb");
  p.write("src/end.ts", "x\n");
  p.write("src/empty.ts", "");
  auto crlf = scan(p, {rule("a", "a")}, {"src/crlf.ts"});
  ASSERT_EQ(crlf.size(), 1u);
  // "a\r\nb" splits into "a\r" and "b"; full_line keeps the carriage return, and text loses it in
  // the trim.
  EXPECT_EQ(crlf[0].full_line, "a\r");
  EXPECT_EQ(crlf[0].text, "a");
  // A final line feed ends in one more, empty, line; an empty file is one empty line.
  EXPECT_EQ(where(scan(p, {rule("blank", "^$")}, {"src/end.ts", "src/empty.ts"})),
            (Where{{"blank", "src/empty.ts", 1}, {"blank", "src/end.ts", 2}}));
  EXPECT_EQ(where(scan(p, {rule("cr", R"(\r$)")}, {"src/crlf.ts"})),
            (Where{{"cr", "src/crlf.ts", 1}}));
}

TEST(RegexStage, ExcerptCountsUtf16UnitsAfterTrimming) {
  TempProject p;
  std::string ascii(120, 'x');
  std::string emoji;
  for (int i = 0; i < 50; ++i) emoji += "\xF0\x9F\x98\x80";  // U+1F600, two units each
  std::string odd = "y" + emoji;                             // 1 + 44 * 2 units fit, not 45
  // The first line pads 120 "x" with a tab and spaces, the second holds 50 emoji, the third "y"
  // before them, and the fourth a multi-byte sequence at each end of "wide space".
  p.write("src/a.ts", "\t " + ascii + "  \n" + emoji + "\n" + odd +
                          "\n\xE3\x80\x80"
                          "wide space\xE2\x80\x83\n");
  auto found = scan(p, {rule("any", ".")}, {"src/a.ts"});
  ASSERT_EQ(found.size(), 4u);
  // The trim removes the tab and spaces, then the 120 "x" are cut to 90 units, one unit each.
  EXPECT_EQ(found[0].text, std::string(90, 'x'));
  // 50 emoji are 100 units; 45 of them fill the 90, so the excerpt ends after 180 bytes.
  EXPECT_EQ(found[1].text, emoji.substr(0, 45 * 4));
  // After "y", 44 emoji bring the count to 89 units and the 45th would reach 91, so it is left out
  // rather than split.
  EXPECT_EQ(found[2].text, "y" + emoji.substr(0, 44 * 4));
  // The multi-byte sequences at both ends are trimmed before counting.
  EXPECT_EQ(found[3].text, "wide space");
}

TEST(RegexStage, EncodingsAreDecodedOrReportedNeverSkippedSilently) {
  TempProject p;
  const std::string nul(1, '\0');
  // "\xE9" alone is not valid UTF-8; it is replaced and the line is still checked.
  p.write("src/latin1.ts", "caf\xE9 as any\n");
  // A NUL among the first bytes marks the file as binary, so it is reported and not checked.
  p.write("src/binary.ts", "as any" + nul + "\x01\x02\n");
  p.write("src/late_nul.ts", std::string(kBinaryProbe, 'x') + nul + "\nas any\n");
  // "a\nas any" in UTF-16 with byte-order marks, and a UTF-8 byte-order mark.
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // Each ASCII character becomes two bytes, the zero byte after it for little-endian and before it
  // for big-endian, behind the matching byte-order mark.
  for (char c : std::string("a\nas any")) {
    le += std::string{c, '\0'};
    be += std::string{'\0', c};
  }
  p.write("src/utf16le.ts", le);
  p.write("src/utf16be.ts", be);
  // One extra byte leaves an odd length that cannot form whole UTF-16 units; it is replaced, and
  // the last line ends with the replacement.
  p.write("src/odd16.ts", le + "\x41");
  p.write("src/bom8.ts",
          "\xEF\xBB\xBF"
          "as any\n");
  p.write("src/good.ts", "as any\n");
  // A directory with a source file's name, and the missing path listed below, produce neither a
  // finding nor a message.
  p.mkdir("src/dir.ts");
  RegexStageResult found =
      scan_with(p, {rule("r", "as any")},
                {"src/latin1.ts", "src/missing.ts", "src/dir.ts", "src/binary.ts",
                 "src/late_nul.ts", "src/utf16le.ts", "src/utf16be.ts", "src/odd16.ts",
                 "src/bom8.ts", "src/good.ts", "src/latin1.ts"},
                ScopeKind::staged);
  // Findings sort by path bytes whatever the list order, and latin1.ts, though listed twice,
  // yields one finding.
  EXPECT_EQ(where(found.violations), (Where{{"r", "src/bom8.ts", 1},
                                            {"r", "src/good.ts", 1},
                                            {"r", "src/late_nul.ts", 2},
                                            {"r", "src/latin1.ts", 1},
                                            {"r", "src/odd16.ts", 2},
                                            {"r", "src/utf16be.ts", 2},
                                            {"r", "src/utf16le.ts", 2}}));
  // The UTF-8 byte-order mark stays at the front of full_line, and the rule still matched the
  // line.
  EXPECT_EQ(found.violations[0].full_line,
            "\xEF\xBB\xBF"
            "as any");
  // "\xEF\xBF\xBD" is U+FFFD, the replacement character, standing in for the invalid byte.
  EXPECT_EQ(found.violations[3].full_line, "caf\xEF\xBF\xBD as any");
  EXPECT_EQ(found.violations[4].full_line, "as any\xEF\xBF\xBD");
  // UTF-16 lines are decoded to UTF-8, so full_line holds plain ASCII here.
  EXPECT_EQ(found.violations[6].full_line, "as any");
  // One message per file (the twice-listed one included), in list order.
  EXPECT_EQ(found.messages,
            (Paths{"src/latin1.ts: not valid UTF-8 — checked with invalid bytes replaced",
                   "src/binary.ts: binary (NUL byte) — not checked",
                   "src/odd16.ts: not valid UTF-16 — checked with invalid units replaced"}));
}

TEST(RegexStage, ContentStandingInForAFileIsReadInsteadOfTheDisk) {
  TempProject p;
  p.write("src/a.ts", "clean\n");
  p.write("src/b.ts", "as any\n");
  // The overrides give a.ts a hit in place of its clean content, supply gone.ts, which is not on
  // disk, give b.ts clean text in place of its hit, and start c.ts with a NUL.
  const ContentOverrides contents{{"src/a.ts", "x\nas any\n"},
                                  {"src/gone.ts", "as any"},
                                  {"src/b.ts", "clean\n"},
                                  {"src/c.ts", std::string("\0as any", 7)}};
  RegexStageResult found =
      scan_with(p, {rule("r", "as any")}, {"src/a.ts", "src/b.ts", "src/gone.ts", "src/c.ts"},
                ScopeKind::staged, &contents);
  // b.ts's disk content is never read, so its hit is absent.
  EXPECT_EQ(where(found.violations), (Where{{"r", "src/a.ts", 2}, {"r", "src/gone.ts", 1}}));
  // Overridden content passes through the same binary check as content read from disk.
  EXPECT_EQ(found.messages, (Paths{"src/c.ts: binary (NUL byte) — not checked"}));
}

TEST(RegexStage, UnreadableFilesAndFifosAreSkippedWithoutWaiting) {
  TempProject p;
  p.write("src/locked.ts", "as any\n");
  // Mode 0 removes every permission, so reading fails for any user but root.
  ASSERT_EQ(::chmod(p.file("src/locked.ts").c_str(), 0), 0);
  // With no writer, opening a FIFO for reading blocks; the test's finishing shows the stage passes
  // it over instead.
  ASSERT_EQ(::mkfifo(p.file("src/pipe.ts").c_str(), 0600), 0);
  // Called directly, so only the fast stage is checked here.
  auto found = run_regex_stage({rule("r", "as any")}, ScopeKind::file, p.path(),
                               {"src/pipe.ts", "src/locked.ts"})
                   .violations;
  // Root is not bound by file permissions, so there the locked file is read and its hit found.
  if (::geteuid() == 0) {
    EXPECT_EQ(where(found), (Where{{"r", "src/locked.ts", 1}}));
  } else {
    EXPECT_TRUE(found.empty());
  }
}

TEST(RegexStage, TestFilesOnlyForRulesThatAskForThem) {
  TempProject p;
  for (const char* f : {"src/a.test.ts", "src/a.spec.ts", "src/a.test.tsx"}) p.write(f, "hit\n");
  Pattern opted = rule("opted", "hit");
  opted.scan_test_files = true;
  Pattern declined = rule("declined", "hit");
  declined.scan_test_files = false;
  auto found = scan(p, {rule("plain", "hit"), opted, declined},
                    {"src/a.test.ts", "src/a.spec.ts", "src/a.test.tsx"});
  // "plain", left at the default, acts like "declined": both skip the .test.ts and .test.tsx files
  // yet check a.spec.ts, while "opted" checks all three.
  EXPECT_EQ(where(found), (Where{{"plain", "src/a.spec.ts", 1},
                                 {"opted", "src/a.spec.ts", 1},
                                 {"opted", "src/a.test.ts", 1},
                                 {"opted", "src/a.test.tsx", 1},
                                 {"declined", "src/a.spec.ts", 1}}));
}

TEST(RegexStage, MatchInNarrowsRulesToCodeOrCommentsOfScriptFiles) {
  TempProject p;
  const char* source =
      "eval(x); // eval(y)\n"
      "/* eval(z)\n"
      "   eval(w) */ const s = 'eval(v) // not a comment';\n"
      "const t = `${eval(u)}`;\n";
  for (const char* f : {"src/a.ts", "src/b.md"}) p.write(f, source);
  Pattern code = rule("code", R"(\beval\()");
  code.match_in = "code";
  Pattern comments = rule("comments", R"(\beval\()");
  comments.match_in = "comments";
  Pattern anywhere = rule("anywhere", R"(\beval\()");
  anywhere.match_in = "anywhere";
  Pattern anchored = rule("anchored", R"(^\s*//\s*eval)");  // trailing comments start a view
  anchored.match_in = "comments";
  auto found = scan(p, {code, comments, anywhere, anchored}, {"src/a.ts", "src/b.md"});
  // A file the lexer does not know keeps every rule matching anywhere.
  EXPECT_EQ(
      where(found),
      (Where{{"code", "src/a.ts", 1},     {"code", "src/a.ts", 3},     {"code", "src/a.ts", 4},
             {"code", "src/b.md", 1},     {"code", "src/b.md", 2},     {"code", "src/b.md", 3},
             {"code", "src/b.md", 4},     {"comments", "src/a.ts", 1}, {"comments", "src/a.ts", 2},
             {"comments", "src/a.ts", 3}, {"comments", "src/b.md", 1}, {"comments", "src/b.md", 2},
             {"comments", "src/b.md", 3}, {"comments", "src/b.md", 4}, {"anywhere", "src/a.ts", 1},
             {"anywhere", "src/a.ts", 2}, {"anywhere", "src/a.ts", 3}, {"anywhere", "src/a.ts", 4},
             {"anywhere", "src/b.md", 1}, {"anywhere", "src/b.md", 2}, {"anywhere", "src/b.md", 3},
             {"anywhere", "src/b.md", 4}, {"anchored", "src/a.ts", 1}}));
}

TEST(RegexStage, IncludeAndExcludeGlobs) {
  TempProject p;
  for (const char* f : {"src/a.ts", "src/b.tsx", "src/fixtures/c.tsx", "src/d.config.ts"}) {
    p.write(f, "hit\n");
  }
  Pattern tsx = rule("tsx-only", "hit");
  tsx.include_globs = {"**/*.tsx"};
  Pattern no_fixtures = rule("no-fixtures", "hit");
  no_fixtures.include_globs = {"?", "src/**/*.ts", "src/**/*.tsx"};  // "?" compiles to nothing
  no_fixtures.exclude_globs = {"**/fixtures/**", "**/*.config.*"};
  auto found = scan(p, {tsx, no_fixtures},
                    {"src/a.ts", "src/b.tsx", "src/fixtures/c.tsx", "src/d.config.ts"});
  // tsx-only hits both .tsx files, fixtures included; no-fixtures includes all four files, then
  // loses the fixtures and config ones to its exclude list.
  EXPECT_EQ(where(found), (Where{{"tsx-only", "src/b.tsx", 1},
                                 {"tsx-only", "src/fixtures/c.tsx", 1},
                                 {"no-fixtures", "src/a.ts", 1},
                                 {"no-fixtures", "src/b.tsx", 1}}));
}

TEST(RegexStage, MinFilesCountsDistinctFilesAndIsNotRunForOneFile) {
  TempProject p;
  for (const char* f : {"src/a.ts", "src/b.ts", "src/c.ts"}) p.write(f, "dup\ndup\n");
  Pattern three = rule("three", "dup");
  three.min_files = 3;
  Pattern two = rule("two", "dup");
  two.min_files = 2;
  // Listing a path twice neither counts it twice nor doubles its findings.
  EXPECT_TRUE(scan(p, {three}, {"src/a.ts", "src/b.ts", "src/a.ts"}, ScopeKind::staged).empty());
  // With c.ts the rule reaches three files, and all six hits appear, each of a.ts's once.
  EXPECT_EQ(
      where(scan(p, {three}, {"src/a.ts", "src/b.ts", "src/a.ts", "src/c.ts"}, ScopeKind::staged)),
      (Where{{"three", "src/a.ts", 1},
             {"three", "src/a.ts", 2},
             {"three", "src/b.ts", 1},
             {"three", "src/b.ts", 2},
             {"three", "src/c.ts", 1},
             {"three", "src/c.ts", 2}}));
  Pattern one = rule("one", "dup");
  one.min_files = 1;
  // In file scope with one file, the min_files 2 rule reports nothing and the min_files 1 rule
  // reports both lines.
  EXPECT_EQ(where(scan(p, {two, one}, {"src/a.ts"}, ScopeKind::file)),
            (Where{{"one", "src/a.ts", 1}, {"one", "src/a.ts", 2}}));
}

// A rule whose matching errs on a line, or that runs out of its time on a file, gives up on that
// file: none of its hits there count, one message says so, and other files and rules go on.
TEST(RegexStage, RulesReachingTheirMatchingLimitGiveUpOnTheFile) {
  TempProject p;
  // Exponential at one start position: the engine's step limit stops it.
  p.write("src/a.ts", "fine\n" + std::string(40, 'a') + "!\nfine\n");
  p.write("src/b.ts", "fine\n");
  // Quadratic across the start positions of a 1 MiB line: the time budget stops `(a|)*$`. The
  // same line stops `^(a|aa)+$` at the step limit, but there the linear-time screen shows that
  // it cannot match, so that rule's answer is exact and it goes on.
  p.write("src/c.ts", "fine\n" + std::string(1 << 20, 'a') + "!\n");
  // "broken" does not compile and yields neither findings nor a message.
  auto result = scan_with(p,
                          {rule("broken", "(unclosed"), rule("runaway", R"(^(a|aa)+$|fine)"),
                           rule("quadratic", R"((a|)*$|fine)"), rule("after", "fine")},
                          {"src/a.ts", "src/b.ts", "src/c.ts"}, ScopeKind::repo);
  // `(a|)*$` matches every line, the empty one after a final line feed too.
  EXPECT_EQ(where(result.violations), (Where{{"runaway", "src/b.ts", 1},
                                             {"runaway", "src/c.ts", 1},
                                             {"quadratic", "src/a.ts", 1},
                                             {"quadratic", "src/a.ts", 2},
                                             {"quadratic", "src/a.ts", 3},
                                             {"quadratic", "src/a.ts", 4},
                                             {"quadratic", "src/b.ts", 1},
                                             {"quadratic", "src/b.ts", 2},
                                             {"after", "src/a.ts", 1},
                                             {"after", "src/a.ts", 3},
                                             {"after", "src/b.ts", 1},
                                             {"after", "src/c.ts", 1}}));
  // One message per rule that gave up on a file; runaway on c.ts adds none, since its answer there
  // is exact.
  EXPECT_EQ(result.messages,
            (std::vector<std::string>{
                "src/a.ts: rule runaway reached its matching limit — counted as not matching "
                "this file",
                "src/c.ts: rule quadratic reached its matching limit — counted as not matching "
                "this file"}));

  // Lines short enough to be matched whole, each quadratic: the budget, charged between lines,
  // stops the rule long before the last (unbounded, the file takes seconds).
  std::string costly;
  for (int i = 0; i < 250; ++i) costly += std::string(4000, 'a') + "!\n";
  p.write("src/d.ts", costly + "fine fine\n");
  auto short_lines = scan_with(p, {rule("repeat", R"((\w+)\s\1)"), rule("after", "fine")},
                               {"src/d.ts"}, ScopeKind::repo);
  EXPECT_EQ(where(short_lines.violations), (Where{{"after", "src/d.ts", 251}}));
  EXPECT_EQ(short_lines.messages,
            (std::vector<std::string>{"src/d.ts: rule repeat reached its matching limit — "
                                      "counted as not matching this file"}));

  // No limit message may contain any of the listed phrases, so none reads like an infrastructure
  // failure.
  for (const std::string& m : result.messages) {
    for (const char* infrastructure : {"skipped:", "binary not found", " crashed:", "timed out",
                                       "failed:", "killed by signal", "JSON parse error"}) {
      EXPECT_EQ(m.find(infrastructure), std::string::npos) << m;
    }
  }
}

TEST(RegexStage, CaselessRulesMatchKelvinAndLongS) {
  TempProject p;
  p.write("src/a.ts",
          "plain\n\xE2\x84\xAA"
          "elvin\n\xC5\xBF"
          "ecret\nSECRET kelvin\n");
  auto found = scan(p, {rule("k", "kelvin", "i"), rule("s", "secret", "i")}, {"src/a.ts"});
  EXPECT_EQ(
      where(found),
      (Where{
          {"k", "src/a.ts", 2}, {"k", "src/a.ts", 4}, {"s", "src/a.ts", 3}, {"s", "src/a.ts", 4}}));
}

TEST(RegexStage, VeryLongLinesAreMatchedWhole) {
  TempProject p;
  std::string bundle(10 * 1024 * 1024, 'x');
  // The hit sits halfway along a single 10 MiB line.
  bundle.replace(bundle.size() / 2, 8, " as any ");
  p.write("src/bundle.ts", bundle + "\nnext as any\n");
  // "never" matches nothing and adds a rule with no hits on the long line.
  auto found = run_regex_stage({rule("r", R"(as any\b)"), rule("never", "zzz[0-9]+zzz")},
                               ScopeKind::repo, p.path(), {"src/bundle.ts"})
                   .violations;
  ASSERT_EQ(found.size(), 2u);
  // full_line holds the whole line, while text is cut to 90 units.
  EXPECT_EQ(found[0].full_line.size(), bundle.size());
  EXPECT_EQ(found[0].text.size(), 90u);
  EXPECT_EQ(found[1].line, 2u);
}

TEST(RegexStage, NothingToDo) {
  TempProject p;
  p.write("src/a.ts", "x\n");
  // No rules, or no paths, give no findings, and scan_with still checks that the plain stage
  // agrees.
  EXPECT_TRUE(scan(p, {}, {"src/a.ts"}).empty());
  EXPECT_TRUE(scan(p, {rule("r", "x")}, {}).empty());
}

}  // namespace
}  // namespace tarnwick
