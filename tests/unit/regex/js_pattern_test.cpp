#include "core/regex/js_pattern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {
namespace {

using Match = CompiledPattern::Match;

TEST(RewriteJsPattern, EngineText) {
  struct Case {
    const char* pattern;
    const char* flags;
    const char* engine;
  } cases[] = {
      // Class shorthands without "u": ASCII sets, bracketed outside a class, ranges inside one.
      {R"(\d+)", "", R"([0-9]+)"},
      {R"(\D\w\W)", "", R"([^0-9][0-9A-Za-z_][^0-9A-Za-z_])"},
      {R"(\s\S)", "", R"([\t\n\r\f\x0B ][^\t\n\r\f\x0B ])"},
      {R"([\s,])", "", R"([ \t\n\r\f\x0B,])"},
      {R"([^\w$])", "", R"([^0-9A-Za-z_$])"},
      {R"([\D])", "", R"([\x{0}-/:-\x{10FFFF}])"},
      {R"([\W])", "", R"([\x{0}-/:-@\[-\^`{-\x{10FFFF}])"},
      {R"([\S])", "", R"([\x{0}-\x{8}\x{E}-\x{1F}!-\x{10FFFF}])"},
      // With "u" the shorthands are left to the engine.
      {R"(\d+[\s,])", "u", R"(\d+[\s,])"},
      {R"(\d)", "giu", R"(\d)"},
      // Escaped backslashes, escaped brackets and other escapes.
      {R"(\\d)", "", R"(\\d)"},
      {R"(\\\d)", "", R"(\\[0-9])"},
      {R"(\[\d\])", "", R"(\[[0-9]\])"},
      {R"(a\/b\.c)", "", R"(a\/b\.c)"},
      // "]" first in a class is ordinary; "[" inside a class does not nest.
      {R"([]a]\d)", "", R"([]a][0-9])"},
      {R"([^]a]\d)", "", R"([^]a][0-9])"},
      {R"([\d]\d)", "", R"([0-9][0-9])"},
      {R"([[]\d)", "", R"([[][0-9])"},
      {R"([a\]\d]\d)", "", R"([a\]0-9][0-9])"},
      // Unicode escapes become braced code points in the engine's \x{...} spelling.
      {R"(\u00e9)", "", R"(\x{E9})"},
      {R"(\u00E9\u0041)", "u", R"(\x{E9}\x{41})"},
      {R"(\uD83D\uDE80)", "", R"(\x{1F680})"},
      {R"(\uD83D)", "", R"(\x{D83D})"},
      {R"(\uD83Dx\uDE80)", "", R"(\x{D83D}x\x{DE80})"},
      {R"(\uDE80\uD83D)", "", R"(\x{DE80}\x{D83D})"},
      {R"([\u{1F300}-\u{1FAFF}])", "u", R"([\x{1F300}-\x{1FAFF}])"},
      {R"(\u{1F6\d)", "", R"(\x{1F6[0-9])"},
      {R"(\u{41)", "u", R"(\x{41)"},
      {R"(\u00)", "", R"(\u00)"},
      {R"(\u00g0)", "", R"(\u00g0)"},
      {R"(\\u0041)", "", R"(\\u0041)"},
      {R"(\\\u0041)", "", R"(\\\x{41})"},
      // JavaScript's \v is the vertical tab alone.
      {R"(a\vb)", "", R"(a\x0Bb)"},
      {R"(\\v)", "", R"(\\v)"},
      // A trailing lone backslash is copied.
      {"a\\", "", "a\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite_js_pattern(c.pattern, c.flags), c.engine)
        << "pattern " << c.pattern << " flags " << c.flags;
  }
}

TEST(CompiledPattern, MatchesLikeJavaScript) {
  struct Case {
    const char* pattern;
    const char* flags;
    std::string line;
    bool matches;
  } cases[] = {
      // Without "u" \d is ASCII; with "u" it is Unicode (U+0663 ARABIC-INDIC DIGIT THREE).
      {R"(\d+)", "", "\u0663", false},
      {R"(\d+)", "u", "\u0663", true},
      {R"(\d+)", "", "x7", true},
      {R"(\w)", "", "\u00e9", false},
      {R"(\w)", "u", "\u00e9", true},
      // The six ASCII white-space characters, nothing else, without "u".
      {R"([\s,])", "", ",", true},
      {R"([\s,])", "", "\v", true},
      {R"([\s,])", "", "\f", true},
      {R"([\s,])", "", "\u00a0", false},
      {R"([\s,])", "", "\u2028", false},
      {R"([\s,])", "", "\u0085", false},
      {R"([\s,])", "u", "\u00a0", true},
      {R"(^\s$)", "", "\v", true},
      {R"(^\s$)", "", "\u2028", false},
      {R"(^\S$)", "", "\u00a0", true},
      {R"(^[\S]$)", "", "\u00a0", true},
      {R"(^[\S]$)", "", "\v", false},
      {R"(^[\S]$)", "", std::string(1, '\0'), true},
      // [^\w$] excludes exactly ASCII letters, digits, "_" and "$".
      {R"([^\w$])", "", "-", true},
      {R"([^\w$])", "", "\u00e9", true},
      {R"([^\w$])", "", "aZ09_$", false},
      {R"(^[\W]+$)", "", "-[]^\\`{~\u00e9", true},
      {R"([\W])", "", "aZ09_", false},
      {R"(^[\D]+$)", "", "x\u0663/:", true},
      {R"([\D])", "", "0123456789", false},
      // An escaped backslash before "d" is not the shorthand.
      {R"(\\d)", "", "\\d", true},
      {R"(\\d)", "", "5", false},
      // "]" right after "[" is a member; the \d after the class is outside it.
      {R"(^[]a]\d$)", "", "]5", true},
      {R"(^[]a]\d$)", "", "a5", true},
      {R"(^[]a]\d$)", "", "]x", false},
      {R"(^[]a]\d$)", "", "5", false},
      // Unicode escapes and surrogate pairs.
      {R"(\u00e9)", "", "caf\u00e9", true},
      {R"(^\uD83D\uDE80$)", "", "\U0001F680", true},
      {R"(^\uD83D\uDE80$)", "u", "\U0001F680", true},
      {R"(^.$)", "", "\U0001F680", true},
      {R"([\u{1F300}-\u{1FAFF}])", "u", "go \U0001F680", true},
      {R"([\u{1F300}-\u{1FAFF}])", "u", "go", false},
      // Flags: g and y dropped, unknown letters ignored.
      {"abc", "gi", "xABCx", true},
      {"abc", "i", "xABCx", true},
      {"abc", "gy", "xABCx", false},
      {"a b", "x", "a b", true},
      {"a b", "x", "ab", false},
      {"\u00c9T\u00c9", "i", "\u00e9t\u00e9", true},
      // "$" without "m" only at the very end; "." stops at a line feed unless "s".
      {"foo$", "", "foo", true},
      {"foo$", "", "foo\n", false},
      {"foo$", "m", "foo\nbar", true},
      {"^bar", "m", "foo\nbar", true},
      {"^bar", "", "foo\nbar", false},
      {"a.b", "", "a\nb", false},
      {"a.b", "s", "a\nb", true},
      // A carriage return (kept at the end of a CRLF file's lines) is a line break, as in
      // JavaScript.
      {"foo.*$", "", "foo bar\r", false},
      {"foo.$", "", "foo\r", false},
      {"foo.$", "s", "foo\r", true},
      {"foo$", "", "foo\r", false},
      {"foo$", "m", "foo\r", true},
      {"^bar", "m", "foo\rbar", true},
      {"foo\r$", "", "foo\r", true},
      // \b is Unicode-aware even without "u": "é" is a word character.
      {R"(\bfoo\b)", "", "\u00e9foo", false},
      {R"(\bfoo\b)", "", "-foo-", true},
      {R"(\bfoo)", "", "\u0663foo", false},
      // Constructs the built-in packs rely on.
      {R"((?<!\?)\.waitUntil(?!\s*[(.?\[]))", "", "ctx.waitUntil;", true},
      {R"((?<!\?)\.waitUntil(?!\s*[(.?\[]))", "", "ctx?.waitUntil;", false},
      {R"((?<q>['"])x\k<q>)", "", "'x'", true},
      {R"((?<q>['"])x\k<q>)", "", "'x\"", false},
      {R"(process\.env\.HOME\s*(?:\|\||\?\?)\s*(['"]))", "", "process.env.HOME || '/'", true},
      {R"(tabIndex=\{[1-9])", "", "<a tabIndex={2}>", true},
      {R"(a{)", "", "a{", true},
  };
  for (const auto& c : cases) {
    auto compiled = compile_js_pattern(c.pattern, c.flags);
    ASSERT_TRUE(compiled) << c.pattern << ": " << compiled.error();
    EXPECT_EQ(compiled->matches(c.line), c.matches)
        << "pattern " << c.pattern << " flags " << c.flags << " line " << c.line;
    EXPECT_EQ(compiled->test_valid_utf8(c.line) == Match::yes, c.matches) << c.pattern;
  }
}

TEST(CompileJsPattern, SyntaxErrorsCountPositionsInTheRewrittenPattern) {
  struct Case {
    const char* pattern;
    const char* flags;
    const char* prefix;
  } cases[] = {
      {"ab)", "", "Parsing error at position 2: "},
      // \d\d becomes [0-9][0-9], so the stray ")" moves from position 4 to 10.
      {R"(\d\d))", "", "Parsing error at position 10: "},
      {R"(\d\d))", "u", "Parsing error at position 4: "},
      {"(a", "", "Parsing error at position 2: "},
      {"a**", "", "Parsing error at position 2: "},
      {"[b-a]", "", "Parsing error at position 3: "},
      {R"((?<!a+)b)", "", "Parsing error at position "},
      // A lone surrogate becomes a code point the engine rejects.
      {R"(\uD800)", "", "Parsing error at position "},
      {R"(\u{110000})", "u", "Parsing error at position "},
      {R"(\C)", "", "Parsing error at position "},
  };
  for (const auto& c : cases) {
    auto compiled = compile_js_pattern(c.pattern, c.flags);
    ASSERT_FALSE(compiled) << c.pattern;
    EXPECT_TRUE(compiled.error().starts_with(c.prefix))
        << c.pattern << " -> " << compiled.error() << " (want prefix " << c.prefix << ")";
    EXPECT_GT(compiled.error().size(), std::string_view(c.prefix).size() + 1) << c.pattern;
  }
}

TEST(CompileJsPattern, SizeLimitIsACompileError) {
  auto compiled = compile_js_pattern("(?:abcdefghij){10000}", "");
  ASSERT_FALSE(compiled);
  EXPECT_TRUE(compiled.error().starts_with("Error compiling regex: ")) << compiled.error();
}

TEST(CompileJsPattern, NestingLimit) {
  auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "a" +
           std::string(static_cast<size_t>(depth), ')');
  };
  EXPECT_TRUE(compile_js_pattern(nested(200), ""));
  auto too_deep = compile_js_pattern(nested(300), "");
  ASSERT_FALSE(too_deep);
  EXPECT_TRUE(too_deep.error().starts_with("Parsing error at position ")) << too_deep.error();
}

TEST(CompiledPattern, ExceedingTheMatchLimitIsAnErrorNotAMatch) {
  auto compiled = compile_js_pattern("(a+)+$", "");
  ASSERT_TRUE(compiled);
  const std::string line = std::string(1 << 20, 'a') + "b";
  EXPECT_EQ(compiled->test(line), Match::error);
  EXPECT_FALSE(compiled->matches(line));
  auto searched = compiled->search(line);
  ASSERT_FALSE(searched);
  EXPECT_TRUE(searched.error().starts_with("Error executing regex: ")) << searched.error();
  // The same pattern still answers ordinary lines afterwards.
  EXPECT_EQ(compiled->test("aaa"), Match::yes);
  EXPECT_EQ(compiled->test("aab"), Match::no);
}

// Patterns that cost a little at every start position of a long line (quadratic in the line, and
// under the engine's step limit at each position), or whose back-references do work at one
// position the engine does not count as steps. On a line the linear-time screen cannot rule out,
// the budget stops them.
TEST(CompiledPattern, BudgetBoundsWorkAcrossStartPositions) {
  const std::string line = std::string(1 << 20, 'a') + " b!";
  // Two character repeats: the second scans the rest of the line each time the first gives a
  // character back, a quadratic attempt at the first start position that the engine's step limit
  // does not see.
  const std::string digit_line = std::string(1 << 20, 'a') + "!5";
  // Cheap start positions first, so that windows grow large, then costly ones.
  const std::string cheap_first = std::string(1 << 20, 'b') + std::string(1 << 19, 'a') + "!";
  struct Case {
    const char* pattern;
    const std::string& line;
  } cases[] = {{"(a|)*$", line},       {R"((\w+)\s\1)", line},    {R"((?<x>a+)\k<x>b)", line},
               {R"((a+)\1b)", line},   {"a*a*[0-9]", digit_line}, {"(?:x|a*)a*[0-9]", digit_line},
               {"(a|)*$", cheap_first}};
  for (const auto& [pattern, line] : cases) {
    auto compiled = compile_js_pattern(pattern, "");
    ASSERT_TRUE(compiled) << pattern;
    MatchBudget budget{std::chrono::milliseconds(20)};
    EXPECT_EQ(compiled->test_valid_utf8(line, budget), Match::error) << pattern;
    EXPECT_TRUE(budget.exhausted) << pattern;
    // Spent is spent: even a line that matches at once answers `error`.
    EXPECT_EQ(compiled->test_valid_utf8("aa b", budget), Match::error) << pattern;
    MatchBudget fresh;
    EXPECT_NE(compiled->test("aa aab x", fresh), Match::error) << pattern;
    EXPECT_FALSE(fresh.exhausted) << pattern;
  }
}

// Where the linear-time screen shows a long line holds no match, the answer is exact and costs a
// pass over the line, however long backtracking would take: after the first costly window, before
// any window for a pattern that reads to the end of the line from its start positions, or once the
// budget or the engine's limit stopped the search.
TEST(CompiledPattern, ScreenAnswersLongLinesBacktrackingCannot) {
  std::string bundle;
  while (bundle.size() < (1 << 20)) bundle += "x=Math.max(a,b);for(;;)update();";
  struct Case {
    const char* pattern;
    std::string line;
    const char* matching_end;  // a tail after which the pattern matches (and cheaply), or null
  } cases[] = {
      {"(?>a+)+b", std::string(1 << 20, 'a') + "!b", nullptr},
      {R"((\w+)\s\1)", std::string(1 << 20, 'a') + "!b", nullptr},
      {"a.*zzz", std::string(1 << 20, 'a'), " zzz"},
      // Asked only once the budget ran out inside a window of costly positions.
      {"a*a*[0-9]", std::string(1 << 20, 'b') + std::string(1 << 19, 'a') + "!", nullptr},
      {R"(\b(max|min)\s*\([^)]*\).*\bfor\s+update\b)", bundle, " FOR UPDATE"},
  };
  for (const auto& c : cases) {
    auto compiled = compile_js_pattern(c.pattern, "i");
    ASSERT_TRUE(compiled) << c.pattern;
    MatchBudget budget;
    EXPECT_EQ(compiled->test_valid_utf8(c.line, budget), Match::no) << c.pattern;
    EXPECT_FALSE(budget.exhausted) << c.pattern;
    if (c.matching_end == nullptr) continue;
    MatchBudget again;
    EXPECT_EQ(compiled->test_valid_utf8(c.line + c.matching_end, again), Match::yes) << c.pattern;
  }
}

TEST(CompiledPattern, EngineLimitsExhaustTheBudget) {
  auto compiled = compile_js_pattern("(a+)+$", "");
  ASSERT_TRUE(compiled);
  MatchBudget budget;
  EXPECT_EQ(compiled->test(std::string(64, 'a') + "b", budget), Match::error);
  EXPECT_TRUE(budget.exhausted);
  MatchBudget invalid;
  EXPECT_EQ(compiled->test("a\xff", invalid), Match::error);
  EXPECT_TRUE(invalid.exhausted);
}

// The callouts that feed the budget change no answer, with or without a budget.
TEST(CompiledPattern, BoundedMatchingKeepsThePatternsMeaning) {
  struct Case {
    const char* pattern;
    const char* line;
    bool matches;
  } cases[] = {
      {"a|b", "b", true},     {"^a|b$", "xb", true},
      {"^a|b$", "xa", false}, {R"(a\Q)|(b)", "a)|(b", true},
      {"(?:x)|y", "y", true}, {"", "", true},
  };
  for (const auto& c : cases) {
    auto compiled = compile_js_pattern(c.pattern, "");
    ASSERT_TRUE(compiled) << c.pattern;
    MatchBudget budget;
    EXPECT_EQ(compiled->test(c.line, budget) == Match::yes, c.matches) << c.pattern;
    EXPECT_EQ(compiled->test(c.line) == Match::yes, c.matches) << c.pattern;
  }
  auto stray = compile_js_pattern("a)(b", "");
  ASSERT_FALSE(stray);
  EXPECT_TRUE(stray.error().starts_with("Parsing error at position 1: ")) << stray.error();
}

// A long line is searched window by window of start positions; whatever the windows, the answer
// is the one search's: matches that start at a window's edge, inside a multi-byte character's
// window, or that look behind into the previous window.
TEST(CompiledPattern, WindowedSearchAnswersAsOneSearch) {
  const char* patterns[] = {"needle",    R"(\bneedle\b)", "(?<=x)y",    "^ab",       "zz$",
                            "é+q",       R"((\w)\1{3})",  "^(?!a).*",   "[^a-z]{3}", "ñ",
                            "x(?=é)",    R"(\d{2,}\.)",   ".*needle",   "y\r",       "(?:ab){5}c",
                            "a*b+\\.*z", "(?<=é)[^a]*q+", "(x|y*)+?\\s"};
  const char* pieces[] = {"a", "b",      "x", "y", "é", "ñ", "q",
                          " ", "needle", "1", "2", ".", "z", "c"};
  std::mt19937 random(7);
  for (const char* pattern : patterns) {
    for (const char* flags : {"", "i", "m"}) {
      auto compiled = compile_js_pattern(pattern, flags);
      ASSERT_TRUE(compiled) << pattern;
      for (int round = 0; round < 40; ++round) {
        std::string line;
        const size_t length = 4097 + random() % (round < 20 ? 8000 : 200000);
        while (line.size() < length) line += pieces[random() % std::size(pieces)];
        MatchBudget budget;
        EXPECT_EQ(compiled->test_valid_utf8(line, budget), compiled->test_valid_utf8(line))
            << pattern << " /" << flags << " over " << line.size() << " bytes";
        EXPECT_FALSE(budget.exhausted);
      }
      // A match only at the very end, after every window.
      const std::string tail = std::string(300000, 'a') + "needle zz";
      MatchBudget budget;
      EXPECT_EQ(compiled->test_valid_utf8(tail, budget), compiled->test_valid_utf8(tail))
          << pattern;
    }
  }
}

TEST(CompiledPattern, SharedAcrossThreads) {
  auto compiled = compile_js_pattern(R"(\bfoo\d+$)", "i");
  ASSERT_TRUE(compiled);
  const CompiledPattern& pattern = *compiled;
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < wrong.size(); ++t) {
    threads.emplace_back([&pattern, &wrong, t] {
      for (int k = 0; k < 2000; ++k) {
        const bool hit = k % 2 == 0;
        const std::string line = hit ? "x FOO" + std::to_string(k) : "xfoo" + std::to_string(k);
        if (pattern.matches(line) != hit) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(CompiledPattern, InvalidUtf8LineIsAnError) {
  auto compiled = compile_js_pattern("a", "");
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->test("a\xff"), Match::error);
}

TEST(CompiledPattern, ReportsEngineTextAndFlags) {
  auto compiled = compile_js_pattern(R"(\d)", "gimsxy");
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->engine_pattern(), "[0-9]");
  EXPECT_TRUE(compiled->ignore_case());
  EXPECT_TRUE(compiled->multiline());
  EXPECT_TRUE(compiled->dot_all());
  auto plain = compile_js_pattern("x", "gu");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->ignore_case());
  EXPECT_FALSE(plain->multiline());
  EXPECT_FALSE(plain->dot_all());
}

}  // namespace
}  // namespace tarnwick
