/*
 * Tests the comment lexer. find_comments appends the byte spans of every comment in a text for a
 * given CommentSyntax, and comment_syntax_for picks the syntax from a path's extension.
 * region_view uses those spans to show one line as code only, comments only or everything. The
 * cases check that strings, template literals, regex literals and JSX text hide comment markers.
 * Real comments inside nested expressions must still be found.
 */
#include "core/scan/comment_lexer.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Turns each span's [begin, end) byte offsets back into its text so cases compare strings.
std::vector<std::string> comments_of(std::string_view text, CommentSyntax syntax) {
  std::vector<ByteSpan> spans;
  find_comments(text, syntax, spans);
  std::vector<std::string> out;
  for (const ByteSpan& s : spans) out.emplace_back(text.substr(s.begin, s.end - s.begin));
  return out;
}

struct Case {
  const char* what;
  CommentSyntax syntax;
  const char* text;
  std::vector<std::string> comments;
};

TEST(CommentLexer, FindsTheCommentsAndOnlyThem) {
  using enum CommentSyntax;
  // Lexer state carries across lines: a block comment or a template literal spans newlines, but an
  // open quoted string ends at its line. A slash starts a regex after return or an opening
  // parenthesis, and means division after an operand, even one followed by a comment. script has
  // no JSX, so <number>x and a < b are ordinary code. In script_jsx, JSX text may hold // and
  // apostrophes, while <T,>, <T extends U> and a <b are not read as JSX. style knows only block
  // comments.
  const Case cases[] = {
      {"block comment across lines",
       script,
       "a /* one\n * two */ b // three\nc",
       {"/* one\n * two */", "// three"}},
      {"unclosed block comment runs to the end", script, "a /* one\nb // c", {"/* one\nb // c"}},
      {"strings hold // and /*",
       script,
       "const u = \"http://x\"; const v = 'a /* b'; const w = 'it\\'s // no'; // yes",
       {"// yes"}},
      {"an unterminated string ends at its line", script, "const s = 'abc\n// c", {"// c"}},
      {"template literal with nested ${} and a template inside",
       script,
       "const s = `a ${ b /* c */ + `x ${ {k: 1}.k } //no` } // no`; // yes",
       {"/* c */", "// yes"}},
      {"template literal across lines",
       script,
       "const s = `one // no\n/* no */ ${x}\n`; // yes",
       {"// yes"}},
      {"escaped backtick and dollar in a template",
       script,
       "`\\` // no \\${ // no }` // yes",
       {"// yes"}},
      {"regex literal with slashes", script, "const r = /\\/\\/ not/g; // yes", {"// yes"}},
      {"regex literal with / in a class", script, "if (/[/*]x/.test(s)) {} // c", {"// c"}},
      {"regex after return", script, "return /\\/*/.test(s) // c", {"// c"}},
      {"division is not a regex",
       script,
       "const half = total / 2; // c\nx = (a) / b /* d */",
       {"// c", "/* d */"}},
      {"division after a comment-separated operand",
       script,
       "x = a /* n */ / 2 // c",
       {"/* n */", "// c"}},
      {"type assertion in .ts is not JSX",
       script,
       "const n = <number>x; // c\nif (a < b) {} // d",
       {"// c", "// d"}},
      {"JSX text holds // and apostrophes",
       script_jsx,
       "return <p>Don't // or /* this */ http://x</p>; // yes",
       {"// yes"}},
      {"JSX across lines",
       script_jsx,
       "return (\n  <div className=\"a//b\">\n    It's // text\n  </div>\n); // c",
       {"// c"}},
      {"comment inside a JSX expression",
       script_jsx,
       "<div>{/* note */}<a href=\"http://x\">x</a></div> // end",
       {"/* note */", "// end"}},
      {"JSX inside an expression inside JSX",
       script_jsx,
       "<ul>{items.map(i => <li key={i}>it's {i /* n */}</li>)}</ul> // end",
       {"/* n */", "// end"}},
      {"fragments and self-closing tags", script_jsx, "x = <><br/>don't //</> // c", {"// c"}},
      {"generic arrow functions in .tsx",
       script_jsx,
       "const f = <T,>(x: T) => x; // c\nconst g = <T extends U>(x: T) => x; // d",
       {"// c", "// d"}},
      {"JSX element with type arguments",
       script_jsx,
       "return <List<T> items={xs} render={(x) => x > 1} />; // c\n<a>b</a> // d",
       {"// c", "// d"}},
      {"comparison in .tsx is not JSX", script_jsx, "if (a <b) { c = 'x' } // c", {"// c"}},
      {"CSS block comments and strings",
       style,
       "a { color: #fff; } /* #000 */ .b { background: url(\"http://x/#a\") } // no",
       {"/* #000 */"}},
      {"unknown languages have no comments", none, "// a", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(comments_of(c.text, c.syntax), c.comments) << c.what;
  }
}

TEST(CommentLexer, SyntaxFollowsTheExtension) {
  // Only the final extension matters: .d.mts counts as script, .cjs maps to script_jsx, and a
  // directory named ts gives none.
  EXPECT_EQ(comment_syntax_for("src/a.ts"), CommentSyntax::script);
  EXPECT_EQ(comment_syntax_for("src/a.d.mts"), CommentSyntax::script);
  EXPECT_EQ(comment_syntax_for("src/a.tsx"), CommentSyntax::script_jsx);
  EXPECT_EQ(comment_syntax_for("lib/a.cjs"), CommentSyntax::script_jsx);
  EXPECT_EQ(comment_syntax_for("a.css"), CommentSyntax::style);
  EXPECT_EQ(comment_syntax_for("a.py"), CommentSyntax::none);
  EXPECT_EQ(comment_syntax_for("ts/readme"), CommentSyntax::none);
}

TEST(RegionView, BlanksTheOtherRegionKeepingPositions) {
  const std::string text = "a(); // note\n/* x\n y */ z();\nplain();\n// all comment";
  std::vector<ByteSpan> spans;
  find_comments(text, CommentSyntax::script, spans);
  const uint32_t starts[] = {0, 13, 18, 29, 38};
  std::string buffer;
  auto view = [&](size_t line, MatchRegion region) -> std::optional<std::string> {
    // A line ends one byte before the next line's start, dropping the newline; the last line runs
    // to the end of the text.
    size_t end = line + 1 < std::size(starts) ? starts[line + 1] - 1 : text.size();
    // region_view receives the line's absolute start so it can compare it against the spans. The
    // lambda copies each view into a string before buffer is reused.
    auto v = region_view(std::string_view(text).substr(starts[line], end - starts[line]),
                         starts[line], spans, region, buffer);
    if (!v) return std::nullopt;
    return std::string(*v);
  };
  // Blanking replaces the other region with spaces of equal length, so columns stay put. A line
  // with nothing of the requested region gives nullopt.
  EXPECT_EQ(view(0, MatchRegion::code), "a();        ");
  EXPECT_EQ(view(0, MatchRegion::comments), "     // note");
  EXPECT_EQ(view(0, MatchRegion::anywhere), "a(); // note");
  EXPECT_EQ(view(1, MatchRegion::code), std::nullopt);  // inside the block comment
  EXPECT_EQ(view(1, MatchRegion::comments), "/* x");
  EXPECT_EQ(view(2, MatchRegion::code), "      z();");
  EXPECT_EQ(view(2, MatchRegion::comments), " y */     ");
  EXPECT_EQ(view(3, MatchRegion::code), "plain();");
  EXPECT_EQ(view(3, MatchRegion::comments), std::nullopt);
  EXPECT_EQ(view(4, MatchRegion::code), std::nullopt);
  EXPECT_EQ(view(4, MatchRegion::comments), "// all comment");
}

}  // namespace
}  // namespace tarnwick
