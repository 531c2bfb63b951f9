/*
 * Checks the text forms of a gate result: the colored human report, the clean and warning lines,
 * credential masking, the infrastructure-failure test, exit statuses, the JSON report and GitHub
 * workflow annotations. Most tests build violations through make, which derives the line, text and
 * resolution from the id, so expected strings can be written by hand. The JSON tests compare
 * against nlohmann::json output with invalid UTF-8 replaced, which makes that library the
 * reference for escaping and key order.
 */
#include "core/gate/report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarnwick {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fills every field so that violations differ only by id. full_line has two leading spaces that
// text lacks, so a test can tell which of the two a report shows. category is always quality, and
// engine defaults to regex.
Violation make(std::string id, std::string severity, std::string file, uint32_t line,
               std::string engine = "regex") {
  Violation v;
  v.id = std::move(id);
  v.severity = std::move(severity);
  v.category = "quality";
  v.file = std::move(file);
  v.line = line;
  v.full_line = "  line of " + v.id;
  v.text = "line of " + v.id;
  v.resolution = "fix " + v.id;
  v.engine = std::move(engine);
  return v;
}

TEST(HumanReport, StagedReportByteForByte) {
  // Given out of order on purpose. The expected text sorts by file, then by line as a number, so
  // src/a.ts:3 comes before src/a.ts:12 and src/b.ts:9 comes last.
  std::vector<Violation> kept = {
      make("no-stubs", "high", "src/b.ts", 9),
      make("as-any-cast", "critical", "src/a.ts", 12),
      make("todo-left", "high", "src/a.ts", 3),
  };
  // Exact bytes: a bold red header box, one engine heading, then for each violation a tag line,
  // its text marked × and its resolution marked ✓, followed by a blank line. HIGH is yellow (33)
  // and CRITICAL red (31). The summary counts 3 violations in 2 distinct files, and the 4 passed
  // as the last argument becomes the baselined sentence.
  std::string want =
      "\n"
      "\x1b[1m\x1b[31m╔═ TARNWICK ═════════════════════════════════════════╗\x1b[0m\n"
      "\x1b[1m\x1b[31m║ VIOLATIONS IN STAGED FILES — COMMIT BLOCKED         ║\x1b[0m\n"
      "\x1b[1m\x1b[31m╚═════════════════════════════════════════════════════╝\x1b[0m\n"
      "\n"
      "\x1b[1m── regex ──\x1b[0m\n"
      "\x1b[1m\x1b[33m[HIGH]\x1b[0m \x1b[1mtodo-left\x1b[0m \x1b[2msrc/a.ts:3\x1b[0m\n"
      "  \x1b[2m×\x1b[0m line of todo-left\n"
      "  \x1b[1m✓\x1b[0m fix todo-left\n"
      "\n"
      "\x1b[1m\x1b[31m[CRITICAL]\x1b[0m \x1b[1mas-any-cast\x1b[0m \x1b[2msrc/a.ts:12\x1b[0m\n"
      "  \x1b[2m×\x1b[0m line of as-any-cast\n"
      "  \x1b[1m✓\x1b[0m fix as-any-cast\n"
      "\n"
      "\x1b[1m\x1b[33m[HIGH]\x1b[0m \x1b[1mno-stubs\x1b[0m \x1b[2msrc/b.ts:9\x1b[0m\n"
      "  \x1b[2m×\x1b[0m line of no-stubs\n"
      "  \x1b[1m✓\x1b[0m fix no-stubs\n"
      "\n"
      "\x1b[1m3 violation(s) in 2 file(s). Fix → retry commit.\x1b[0m\n"
      "\x1b[2m4 pre-existing (baselined) violation(s) ignored.\x1b[0m\n"
      "False positive? NEVER edit suppressions.json yourself — ask the user via "
      "AskUserQuestion.\n"
      "\n";
  EXPECT_EQ(human_report(kept, ScopeKind::staged, 4), want);
}

TEST(HumanReport, SingleFileScopeUsesEditedHeadingAndHotContextSentence) {
  // With zero baselined violations the baselined sentence is left out entirely. Repo scope reuses
  // the commit-blocked wording of staged scope; only file scope gets the edited-file heading.
  std::string report = human_report({make("x", "high", "a.ts", 1)}, ScopeKind::file, 0);
  EXPECT_THAT(report, HasSubstr("║ TARNWICK — VIOLATIONS IN EDITED FILE               ║"));
  EXPECT_THAT(report, HasSubstr("1 violation(s) in 1 file(s). Fix now while context is hot."));
  EXPECT_THAT(report, Not(HasSubstr("baselined")));

  std::string repo = human_report({make("x", "high", "a.ts", 1)}, ScopeKind::repo, 0);
  EXPECT_THAT(repo, HasSubstr("COMMIT BLOCKED"));
  EXPECT_THAT(repo, HasSubstr("Fix → retry commit."));
}

// Groups are ordered by engine name (ast, checker:tsc, regex). An empty engine joins the regex
// group instead of forming its own heading.
TEST(HumanReport, GroupsByEngineWithEmptyEngineCountedAsRegex) {
  std::vector<Violation> kept = {
      make("tsc-error", "high", "a.ts", 1, "checker:tsc"),
      make("r1", "high", "b.ts", 2, ""),
      make("ast1", "high", "c.ts", 3, "ast"),
      make("r2", "high", "a.ts", 5, "regex"),
  };
  std::string report = human_report(kept, ScopeKind::staged, 0);
  size_t ast = report.find("── ast ──");
  size_t checker = report.find("── checker:tsc ──");
  size_t regex = report.find("── regex ──");
  ASSERT_NE(ast, std::string::npos);
  ASSERT_NE(checker, std::string::npos);
  ASSERT_NE(regex, std::string::npos);
  EXPECT_LT(ast, checker);
  EXPECT_LT(checker, regex);
  EXPECT_EQ(report.find("── regex ──", regex + 1), std::string::npos) << "one regex group";
  // Inside the regex group: a.ts before b.ts, whatever the engine spelling.
  EXPECT_LT(report.find("r2"), report.find("r1"));
  // A blank engine name would print a heading with two spaces between the rules, so its absence
  // shows the empty engine was folded into regex.
  EXPECT_EQ(report.find("──  ──"), std::string::npos);
}

// Only the exact lower-case value critical is red. "Critical" is upper-cased for display but still
// shown in yellow.
TEST(HumanReport, SeverityIsUpperCasedAndOnlyExactCriticalIsRed) {
  std::string report = human_report(
      {make("a", "Critical", "f", 1), make("b", "straße-ü-ǆ-ﬁx", "f", 2)}, ScopeKind::staged, 0);
  EXPECT_THAT(report, HasSubstr("\x1b[1m\x1b[33m[CRITICAL]"));
  EXPECT_THAT(report, Not(HasSubstr("\x1b[31m[CRITICAL]")));
  // Full upper-casing: characters such as "ß" and "ﬁ" grow into two letters.
  EXPECT_THAT(report, HasSubstr("[STRASSE-Ü-Ǆ-FIX]"));
}

// Violations with the same file and line keep the order they were given in, so the sort must be
// stable.
TEST(HumanReport, EqualKeysKeepScanOrder) {
  Violation first = make("first", "high", "a.ts", 7);
  Violation second = make("second", "high", "a.ts", 7);
  std::string report = human_report({first, second}, ScopeKind::staged, 0);
  EXPECT_LT(report.find("first"), report.find("second"));
}

TEST(CleanAndWarningLines, Texts) {
  // With no baselined violations the clean line is an empty string, not a blank line.
  EXPECT_EQ(clean_line(0), "");
  EXPECT_EQ(clean_line(3), "TARNWICK: clean (3 pre-existing baselined violation(s) ignored)\n");
  EXPECT_EQ(warning_line("x"), "⚠ TARNWICK: x\n");
}

// From the cases: a live key keeps its vendor prefix plus four characters, and each remaining
// character becomes one star, so the length is unchanged. A value too short to mask, such as
// sk_live_ab, and sk_test_ keys are left as they are.
TEST(Masking, KeepsVendorPrefixAndFourCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"const k = \"sk_live_abcdefghijkl\";", "const k = \"sk_live_abcd********\";"},
      {"pk_live_12345678 and whsec_ABCDEFGHIJ", "pk_live_1234**** and whsec_ABCD******"},
      {"key: AIzaSyA-b_cdefghijklmnopqrstuvwxyz0123",
       "key: AIzaSyA-******************************"},
      {"sk_live_ab", "sk_live_ab"},
      {"no secrets here", "no secrets here"},
      {"sk_test_abcdefghijkl", "sk_test_abcdefghijkl"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask_credentials(c.in), c.out) << c.in;
}

// Masking applies only to a display copy. All three report forms hide the secret, while the
// Violation passed in still holds it.
TEST(Masking, EveryReportFormHidesTheCredentialButTheRawViolationKeepsIt) {
  Violation secret = make("live-secret-literal", "critical", "src/pay.ts", 4);
  secret.full_line = "  const key = \"sk_live_SECRETSECRETSECRET\";";
  secret.text = "const key = \"sk_live_SECRETSECRETSECRET\";";
  const std::string credential = "SECRETSECRETSECRET";

  EXPECT_THAT(human_report({secret}, ScopeKind::staged, 0), Not(HasSubstr(credential)));
  EXPECT_THAT(human_report({secret}, ScopeKind::staged, 0), HasSubstr("sk_live_SECR**********"));
  EXPECT_THAT(json_report({secret}, true, false), Not(HasSubstr(credential)));
  EXPECT_THAT(github_report({secret}, false), Not(HasSubstr(credential)));
  EXPECT_THAT(secret.full_line, HasSubstr(credential));

  // Other rules are shown unchanged, even when their line looks like a credential.
  Violation other = secret;
  other.id = "hardcoded-config";
  // for_display alters only violations of the live-secret rule; this other id comes back equal to
  // its input.
  EXPECT_EQ(for_display(other), other);
}

// Each message holding one failure phrase (not found, skipped, crashed, timed out, failed, killed,
// parse error) must be recognized.
TEST(InfrastructureFailure, FindsFailureMarkersInScanMessagesOnly) {
  const char* failing[] = {
      "shellcheck: binary not found",
      "knip skipped: no package.json",
      "tsc crashed: boom",
      "jscpd timed out after 60s",
      "typos failed: exit 3",
      "actionlint killed by signal 9",
      "depcruise: JSON parse error at 1",
      "crashed: no stack",  // the warning line puts a blank before it
  };
  // One failing message among good ones is enough to make the result true.
  for (const char* m : failing) EXPECT_TRUE(is_infrastructure_failure({"ok", m})) << m;
  EXPECT_FALSE(is_infrastructure_failure({}));
  // An empty list is no failure. The word crashed without the colon that follows it in the failing
  // messages does not count.
  EXPECT_FALSE(is_infrastructure_failure({"tsc crashed without colon", "all fine"}));
}

// Exit codes are 0 for clean, 1 for violations and 2 for an infrastructure failure, which wins
// even when violations exist.
TEST(ScanExitStatus, InfrastructureFailureWins) {
  EXPECT_EQ(scan_exit_status(false, false), 0);
  EXPECT_EQ(scan_exit_status(true, false), 1);
  EXPECT_EQ(scan_exit_status(true, true), 2);
  EXPECT_EQ(scan_exit_status(false, true), 2);
}

// Keys come in alphabetical order, the output is compact, and it ends with a newline.
TEST(JsonReport, CleanRunIsACompactObjectWithEmptyViolations) {
  EXPECT_EQ(json_report({}, false, false),
            "{\"exitCode\":0,\"schemaVersion\":1,\"status\":\"clean\",\"violations\":[]}\n");
}

// Each violation object lists its fields in alphabetical key order. A non-ASCII file name stays
// raw UTF-8, while quotes and the tab are escaped.
TEST(JsonReport, ViolationsCarryEveryFieldInKeyOrder) {
  Violation v = make("as-any-cast", "high", "src/ä.ts", 3);
  v.category = "";
  v.text = "say \"hi\"\t";
  EXPECT_EQ(json_report({v}, true, false),
            "{\"exitCode\":1,\"schemaVersion\":1,\"status\":\"violations\",\"violations\":[{"
            "\"category\":\"\",\"engine\":\"regex\",\"file\":\"src/ä.ts\",\"fullLine\":\"  line "
            "of as-any-cast\",\"id\":\"as-any-cast\",\"line\":3,\"resolution\":\"fix "
            "as-any-cast\",\"severity\":\"high\",\"text\":\"say \\\"hi\\\"\\t\"}]}\n");
}

// Status error and exit code 2 override violations, yet the violations are still listed.
TEST(JsonReport, InfrastructureFailureIsAnErrorEvenWithViolations) {
  auto doc = nlohmann::json::parse(json_report({make("a", "high", "f", 1)}, true, true));
  EXPECT_EQ(doc["status"], "error");
  EXPECT_EQ(doc["exitCode"], 2);
  EXPECT_EQ(doc["violations"].size(), 1u);
}

// The report is written without a document tree; its strings must read exactly as the JSON
// library writes them, at every position within the eight-byte steps of the fast path.
TEST(JsonReport, StringsAreEscapedAsTheJsonLibraryEscapesThem) {
  // sizeof counts the terminating nul, so subtracting one keeps the embedded nul byte inside the
  // string.
  static constexpr char kControls[] = "controls \b\f\n\r\t \x01\x1f\x7f and a nul \0 byte";
  // Cases cover invalid UTF-8, which the library replaces, and escapes that fall exactly on an
  // eight-byte boundary.
  const std::string cases[] = {
      "",
      "plain ascii text that is longer than one word",
      "quote \" and backslash \\ in the middle of a longer line",
      std::string(kControls, sizeof kControls - 1),
      "ä ö ü — ✓ 😀 outside ASCII, valid",
      "bad \xff byte",
      "cut sequence \xe2\x9c",
      "surrogate \xed\xa0\x80 and overlong \xc0\xaf",
      "12345678\"",
      "1234567\xc3\xa4\n",
  };
  for (const std::string& value : cases) {
    // From 0 to 8 leading x characters move each case through every offset of an eight-byte block.
    for (size_t lead = 0; lead < 9; ++lead) {
      std::string shifted = std::string(lead, 'x') + value;
      // A non-empty start string checks that append_json_string appends instead of overwriting.
      std::string got = "prefix";
      append_json_string(got, shifted);
      EXPECT_EQ(got, "prefix" + nlohmann::json(shifted).dump(
                                    -1, ' ', false, nlohmann::json::error_handler_t::replace))
          << shifted;
    }
  }
}

// Several megabytes go out in pieces; together they are the document the JSON library writes.
TEST(JsonReport, LargeReportEqualsTheLibraryDocument) {
  std::vector<Violation> kept;
  nlohmann::json violations = nlohmann::json::array();
  // Every seventh violation uses the live-secret rule, so its line gets masked. Every thirteenth
  // line is 9000 bytes long, which pushes the document past 2 MiB.
  for (uint32_t i = 0; i < 3000; ++i) {
    Violation v =
        make(i % 7 == 0 ? std::string(kLiveSecretRuleId) : "rule-" + std::to_string(i % 5), "high",
             "src/f" + std::to_string(i % 11) + ".ts", i + 1);
    v.full_line = std::string(i % 13 == 0 ? 9000 : 40, 'a') + "\"sk_live_abcdefgh\"\t\xc3\xa4";
    v.text = "t\x01" + std::to_string(i);
    kept.push_back(v);
    // The expected document is built from for_display copies because the report masks credentials.
    Violation d = for_display(v);
    violations.push_back({{"category", d.category},
                          {"engine", d.engine},
                          {"file", d.file},
                          {"fullLine", d.full_line},
                          {"id", d.id},
                          {"line", d.line},
                          {"resolution", d.resolution},
                          {"severity", d.severity},
                          {"text", d.text}});
  }
  nlohmann::json doc = {{"exitCode", 2},
                        {"schemaVersion", 1},
                        {"status", "error"},
                        {"violations", std::move(violations)}};
  std::string written;
  std::string want = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // 2 << 20 is 2 MiB. This checks that the data is really large enough to be written in several
  // pieces.
  ASSERT_GT(want.size(), size_t{2} << 20);
  // Passing true for the infrastructure failure gives exitCode 2 and status error, matching doc.
  write_json_report(kept, true, true, platform::Writer::to_buffer(written));
  EXPECT_EQ(written, want);
}

TEST(GithubReport, CleanRunPrintsNothing) { EXPECT_EQ(github_report({}, false), ""); }

// In properties, % , and : become %25, %2C and %3A. In the message, CR and LF become %0D and %0A
// and % becomes %25. The message reads "id: text Fix: resolution". An infrastructure failure adds
// a title-only error line first.
TEST(GithubReport, EscapesMessageAndProperties) {
  Violation v = make("as-any", "high", "src/50%,a:b.ts", 7);
  v.text = "100% done\r\nnext";
  v.resolution = "use %0A literally";
  EXPECT_EQ(github_report({v}, true),
            "::error title=tarnwick/infrastructure::required scanner unavailable or failed\n"
            "::error file=src/50%25%2Ca%3Ab.ts,line=7,title=tarnwick/as-any::as-any: 100%25 "
            "done%0D%0Anext Fix: use %250A literally\n");
}

// The newline in the file name is escaped, so the output stays one line and therefore one command.
TEST(GithubReport, CraftedFileNameCannotStartANewCommand) {
  Violation v = make("x", "high", "a.ts\n::warning::pwned", 1);
  std::string out = github_report({v}, false);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
  EXPECT_THAT(out, HasSubstr("file=a.ts%0A%3A%3Awarning%3A%3Apwned,line=1"));
}

}  // namespace
}  // namespace tarnwick
