#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/rules/pattern.h"

namespace tarnwick {

// The comment syntax of a file, chosen by its extension.
enum class CommentSyntax : uint8_t {
  none,        // unknown language: a rule's `matchIn` does not narrow it
  script,      // JavaScript / TypeScript without JSX (.ts, .mts, .cts)
  script_jsx,  // JavaScript / TypeScript that may hold JSX (.tsx, .jsx, .js, .mjs, .cjs)
  style,       // CSS: block comments and strings only
};

CommentSyntax comment_syntax_for(std::string_view path);

// A half-open byte range of a file's text.
struct ByteSpan {
  uint32_t begin;
  uint32_t end;

  bool operator==(const ByteSpan&) const = default;
};

// The comments of a whole file, in file order, each with its delimiters ("//", "/*", "*/").
// A small lexer, not a parser: it follows strings, template literals (with `${}` nested to any
// depth), regular-expression literals and, for script_jsx, JSX tags and text, so that a "//"
// inside any of them is not taken for a comment. Block comments, template literals and JSX carry
// over line ends. Strings, template text and JSX text count as code. `out` is cleared first.
void find_comments(std::string_view text, CommentSyntax syntax, std::vector<ByteSpan>& out);

// The view of one line a rule of `region` tests: for code, the line with its comment bytes
// blanked to spaces; for comments, the line with everything else blanked. Positions and length
// stay those of the line, so anchors and offsets keep their meaning. `line_begin` is the line's
// offset in the file, `comments` the file's comments. None when the line has nothing of that
// region (a code rule on a line that is all comment, a comment rule on a line without one).
// Blanking whole bytes keeps valid UTF-8 valid. The view may refer to `buffer`.
std::optional<std::string_view> region_view(std::string_view line, uint32_t line_begin,
                                            const std::vector<ByteSpan>& comments,
                                            MatchRegion region, std::string& buffer);

}  // namespace tarnwick
