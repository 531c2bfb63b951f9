/*
 * Finds the comment byte ranges of script and CSS text, and narrows one line to its code or its
 * comment bytes. find_comments picks a mode from the syntax. run_script then dispatches each step
 * on the top frame of a stack, where code, template text, JSX tags, closing tags and JSX text push
 * and pop one another, so that a nested `${}` or JSX `{}` returns to the right context. Comments
 * are appended in text order as they are met, and expression_may_start reads that same list back
 * to step over them. region_view binary-searches those sorted spans for one line.
 */
#include "core/scan/comment_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tarnwick {

namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Bytes of 0x80 and above count as name bytes, so every byte of a UTF-8 multi-byte character
// continues a name instead of ending it.
bool is_ident(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c >= 0x80;
}

bool is_ident_start(unsigned char c) { return is_ident(c) && !(c >= '0' && c <= '9'); }

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Keywords after which an expression starts, so that "/" opens a regular expression and "<" a
// JSX element rather than a division or a comparison.
bool keyword_before_expression(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "return", "typeof", "instanceof", "in",   "of",    "new",   "delete", "void",
      "throw",  "case",   "do",         "else", "yield", "await", "extends"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

using ByteSet = std::array<bool, 256>;

// A 256-entry table lets skip_to test a byte with one index; being constexpr, the sets below are
// built at compile time.
constexpr ByteSet make_set(std::string_view bytes) {
  ByteSet set{};
  for (char c : bytes) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// In code only these bytes can change state; everything else is skipped in bulk. "<" matters only
// when JSX is on.
constexpr ByteSet kCodeStops = make_set("/'\"`{}<");
constexpr ByteSet kTemplateStops = make_set("`\\$");
constexpr ByteSet kTagStops = make_set("/'\"{>");
constexpr ByteSet kTextStops = make_set("{<");
constexpr ByteSet kStyleStops = make_set("/'\"");

// jsx_tag is inside an opening tag, jsx_text among an element's children, and jsx_close after its
// "</".
enum class Frame : uint8_t { code, template_text, jsx_tag, jsx_close, jsx_text };

struct State {
  Frame kind;
  uint32_t braces = 0;  // code only: "{" still open inside this frame
};

// Each step advances i_ by at least one byte or moves it to the end, so run_script's loop ends.
// Frames left open at the end of the text are simply abandoned.
class Lexer {
 public:
  // `out` is held by reference: spans go straight into the caller's vector, which must outlive the
  // lexer.
  Lexer(std::string_view text, bool jsx, std::vector<ByteSpan>& out)
      : t_(text), n_(text.size()), jsx_(jsx), out_(out) {}

  // The bottom code frame is never popped, because "}" pops only above it, so stack_.back() is
  // always valid.
  void run_script() {
    stack_.push_back({Frame::code});
    while (i_ < n_) {
      switch (stack_.back().kind) {
        case Frame::code:
          code();
          break;
        case Frame::template_text:
          template_text();
          break;
        case Frame::jsx_tag:
          jsx_tag();
          break;
        case Frame::jsx_close:
          jsx_close();
          break;
        case Frame::jsx_text:
          jsx_text();
          break;
      }
    }
  }

  void run_style() {
    while (skip_to(kStyleStops)) {
      char c = t_[i_];
      if (c == '/') {
        if (peek(1) == '*') {
          block_comment();
        } else {
          ++i_;
        }
      } else {
        skip_string(c);
      }
    }
  }

 private:
  // Returns '\0' past the end, so a lookahead at the last byte never matches a delimiter.
  char peek(size_t ahead) const { return i_ + ahead < n_ ? t_[i_ + ahead] : '\0'; }

  // Moves to the next byte of `stops`; false at the end of the text.
  bool skip_to(const ByteSet& stops) {
    while (i_ < n_ && !stops[static_cast<unsigned char>(t_[i_])]) ++i_;
    return i_ < n_;
  }

  // Lexing only moves forward, so spans arrive sorted and disjoint. expression_may_start and
  // region_view rely on this.
  void add(size_t begin, size_t end) {
    out_.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end)});
  }

  // The span stops before the line feed, which stays code; without one it runs to the end of the
  // text.
  void line_comment() {
    const void* nl = std::memchr(t_.data() + i_, '\n', n_ - i_);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - t_.data()) : n_;
    add(i_, end);
    i_ = end;
  }

  void block_comment() {
    size_t close = t_.find("*/", i_ + 2);
    size_t end = close == std::string_view::npos ? n_ : close + 2;
    add(i_, end);
    i_ = end;
  }

  // A quoted string of code or CSS: ends at its quote or, unterminated, at the line's end; a
  // backslash escapes the next byte (a line continuation included).
  void skip_string(char quote) {
    ++i_;
    while (i_ < n_) {
      char c = t_[i_];
      if (c == '\\') {
        i_ += 2;
      } else if (c == quote) {
        ++i_;
        return;
      } else if (c == '\n') {
        return;
      } else {
        ++i_;
      }
    }
    // A backslash as the last byte sets i_ to n_ + 1; this pulls it back.
    i_ = std::min(i_, n_);
  }

  // A regular-expression literal: up to its unescaped closing "/" outside a class, then its
  // flags. One that does not close on its line was a misreading; lexing goes on at the line end.
  void skip_regex() {
    size_t j = i_ + 1;
    bool in_class = false;
    while (j < n_) {
      char c = t_[j];
      if (c == '\n') break;
      if (c == '\\') {
        // An escape takes the next byte unless that byte is a line feed, so a trailing backslash
        // still lets the literal stop at the line end.
        j += (j + 1 < n_ && t_[j + 1] != '\n') ? 2 : 1;
        continue;
      }
      // Inside a character class "/" does not close, so /[/]/ is one literal.
      if (in_class) {
        if (c == ']') in_class = false;
      } else if (c == '[') {
        in_class = true;
      } else if (c == '/') {
        // The flags are taken as name bytes: "/ab/gi" ends after the "i".
        ++j;
        while (j < n_ && is_ident(static_cast<unsigned char>(t_[j]))) ++j;
        break;
      }
      ++j;
    }
    i_ = std::min(j, n_);
  }

  // Whether an expression may start at i_: looks back over white space and comments at the last
  // significant byte. After a name, a number, a closing bracket or a string an operator follows.
  bool expression_may_start() const {
    size_t j = i_;
    size_t k = out_.size();
    for (;;) {
      while (j > 0 && is_space(static_cast<unsigned char>(t_[j - 1]))) --j;
      if (j == 0) return true;
      if (k > 0 && out_[k - 1].end == j) {
        j = out_[--k].begin;
        continue;
      }
      break;
    }
    auto c = static_cast<unsigned char>(t_[j - 1]);
    if (is_ident(c)) {
      size_t end = j;
      while (j > 0 && is_ident(static_cast<unsigned char>(t_[j - 1]))) --j;
      // The run includes digits, so a number such as "2" counts as a name and blocks an
      // expression; only the listed keywords allow one, as in `return /re/`.
      return keyword_before_expression(t_.substr(j, end - j));
    }
    // After ")" in `(a) / 2` the slash is division; after "=" in `= /x/` it opens a regex.
    return !(c == ')' || c == ']' || c == '}' || c == '\'' || c == '"' || c == '`');
  }

  enum class Tag : uint8_t { no, element, fragment };

  // The end of a tag name starting at `j`, with its type arguments if it has any
  // (`<QueryList<T> ...>`): their ">" does not close the tag.
  size_t tag_name_end(size_t j) const {
    // Names may hold ".", ":" and "-", as in `Foo.Bar`, `svg:rect` or `data-x`.
    while (j < n_ && (is_ident(static_cast<unsigned char>(t_[j])) || t_[j] == '.' || t_[j] == ':' ||
                      t_[j] == '-')) {
      ++j;
    }
    // Angle brackets are counted from the "<" right after the name. A ">" after "=" belongs to
    // "=>" and is not counted. For `<QueryList<T> x>` the name ends just past "T>". Never
    // balanced, it runs to the end.
    if (j < n_ && t_[j] == '<') {
      int depth = 0;
      for (; j < n_; ++j) {
        if (t_[j] == '<') {
          ++depth;
        } else if (t_[j] == '>' && t_[j - 1] != '=' && --depth == 0) {
          return j + 1;
        }
      }
    }
    return j;
  }

  // At a "<" where an expression may start: a JSX element, a fragment, or (as in `<T,>(x) => x`
  // or `<T extends U>(x) => x`) a type parameter list.
  Tag jsx_tag_at() const {
    if (peek(1) == '>') return Tag::fragment;
    // A space, digit or "/" after "<" cannot start a tag name.
    if (!is_ident_start(static_cast<unsigned char>(peek(1)))) return Tag::no;
    size_t j = tag_name_end(i_ + 1);
    while (j < n_ && (t_[j] == ' ' || t_[j] == '\t')) ++j;
    if (j < n_ && t_[j] == ',') return Tag::no;
    std::string_view rest = t_.substr(j);
    // "extends" must be a whole word; size 7 covers its ending the text.
    if (rest.starts_with("extends") &&
        (rest.size() == 7 || !is_ident(static_cast<unsigned char>(rest[7])))) {
      return Tag::no;
    }
    return Tag::element;
  }

  void code() {
    // No stop byte is left, so i_ is now n_ and the run ends.
    if (!skip_to(kCodeStops)) return;
    char c = t_[i_];
    switch (c) {
      case '/':
        if (peek(1) == '/') {
          line_comment();
        } else if (peek(1) == '*') {
          block_comment();
        } else if (expression_may_start()) {
          skip_regex();
        } else {
          ++i_;
        }
        return;
      case '\'':
      case '"':
        skip_string(c);
        return;
      case '`':
        ++i_;
        stack_.push_back({Frame::template_text});
        return;
      case '{':
        ++i_;
        // Braces opened in this frame are counted, so their "}" does not end the frame.
        ++stack_.back().braces;
        return;
      case '}':
        ++i_;
        if (stack_.back().braces > 0) {
          --stack_.back().braces;
        } else if (stack_.size() > 1) {
          // At the bottom frame a stray "}" is just stepped over.
          stack_.pop_back();  // the end of a `${` or of a JSX `{`
        }
        return;
      default:  // '<'
        // Without JSX, or after an operand, "<" is a comparison or type bracket and is stepped
        // over.
        if (jsx_ && expression_may_start()) {
          Tag tag = jsx_tag_at();
          if (tag == Tag::element) {
            // The name and its type arguments are skipped, so jsx_tag starts at the attributes.
            i_ = tag_name_end(i_ + 1);
            stack_.push_back({Frame::jsx_tag});
            return;
          }
          if (tag == Tag::fragment) {
            i_ += 2;
            stack_.push_back({Frame::jsx_text});
            return;
          }
        }
        ++i_;
        return;
    }
  }

  void template_text() {
    if (!skip_to(kTemplateStops)) return;
    char c = t_[i_];
    if (c == '\\') {
      // The escaped byte is skipped; the clamp below undoes an overshoot past the end.
      i_ += 2;
    } else if (c == '`') {
      ++i_;
      // The closing backtick pops this frame, back to the code frame that opened it.
      stack_.pop_back();
    } else if (peek(1) == '{') {
      i_ += 2;
      // The new code frame's unmatched "}" pops back to this template text.
      stack_.push_back({Frame::code});
    } else {
      ++i_;
    }
    i_ = std::min(i_, n_);
  }

  void jsx_tag() {
    if (!skip_to(kTagStops)) return;
    char c = t_[i_];
    if (c == '/') {
      if (peek(1) == '>') {
        // A self-closing tag has no children, so its frame goes at once.
        i_ += 2;
        stack_.pop_back();
      } else if (peek(1) == '/') {
        line_comment();
      } else if (peek(1) == '*') {
        block_comment();
      } else {
        ++i_;
      }
    } else if (c == '>') {
      ++i_;
      // The frame changes kind in place; the same frame later becomes jsx_close and is popped once
      // for the whole element.
      stack_.back().kind = Frame::jsx_text;
    } else if (c == '{') {
      ++i_;
      stack_.push_back({Frame::code});
    } else {
      // Attribute strings have no escapes and may span lines.
      size_t close = t_.find(c, i_ + 1);
      // An unterminated attribute string runs to the end of the text.
      i_ = close == std::string_view::npos ? n_ : close + 1;
    }
  }

  // Everything up to ">" is the closing tag's name, which is not checked against the opening one.
  // Without a ">" the text ends.
  void jsx_close() {
    const void* gt = std::memchr(t_.data() + i_, '>', n_ - i_);
    if (gt == nullptr) {
      i_ = n_;
      return;
    }
    i_ = static_cast<size_t>(static_cast<const char*>(gt) - t_.data()) + 1;
    stack_.pop_back();
  }

  // Among children only "{" and "<" matter, so quotes and "//" in text are neither strings nor
  // comments.
  void jsx_text() {
    if (!skip_to(kTextStops)) return;
    if (t_[i_] == '{') {
      ++i_;
      stack_.push_back({Frame::code});
      return;
    }
    char next = peek(1);
    if (next == '/') {
      i_ += 2;
      // "</" ends both elements and fragments; for "</>" the next byte is the ">".
      stack_.back().kind = Frame::jsx_close;
    } else if (next == '>') {
      i_ += 2;
      stack_.push_back({Frame::jsx_text});
    } else if (is_ident_start(static_cast<unsigned char>(next))) {
      i_ = tag_name_end(i_ + 1);
      stack_.push_back({Frame::jsx_tag});
    } else {
      // A "<" followed by any other byte is plain text.
      ++i_;
    }
  }

  std::string_view t_;
  size_t n_;
  bool jsx_;
  std::vector<ByteSpan>& out_;
  // The top frame picks which step run_script calls next.
  std::vector<State> stack_;
  size_t i_ = 0;
};

}  // namespace

// Only the last "/" component is tested, case-sensitively, so "A.TS" gives none while "x.d.ts"
// gives script.
CommentSyntax comment_syntax_for(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::string_view ext : {".ts", ".mts", ".cts"}) {
    if (ends_with(name, ext)) return CommentSyntax::script;
  }
  for (std::string_view ext : {".tsx", ".jsx", ".js", ".mjs", ".cjs"}) {
    if (ends_with(name, ext)) return CommentSyntax::script_jsx;
  }
  if (ends_with(name, ".css")) return CommentSyntax::style;
  return CommentSyntax::none;
}

void find_comments(std::string_view text, CommentSyntax syntax, std::vector<ByteSpan>& out) {
  // Cleared even for none, so an unknown language always yields no comments.
  out.clear();
  if (syntax == CommentSyntax::none) return;
  Lexer lexer(text, syntax == CommentSyntax::script_jsx, out);
  if (syntax == CommentSyntax::style) {
    lexer.run_style();
  } else {
    lexer.run_script();
  }
}

std::optional<std::string_view> region_view(std::string_view line, uint32_t line_begin,
                                            const std::vector<ByteSpan>& comments,
                                            MatchRegion region, std::string& buffer) {
  if (region == MatchRegion::anywhere) return line;
  const uint32_t line_end = line_begin + static_cast<uint32_t>(line.size());
  // Finds the first comment ending after line_begin, so one that ends exactly where the line
  // starts is left out. This needs spans sorted by end, as find_comments gives. With [0,5) and
  // [10,20), line_begin 5 finds [10,20).
  auto first = std::upper_bound(comments.begin(), comments.end(), line_begin,
                                [](uint32_t pos, const ByteSpan& s) { return pos < s.end; });
  auto last = first;
  while (last != comments.end() && last->begin < line_end) ++last;
  if (first == last) {
    if (region == MatchRegion::comments) return std::nullopt;
    return line;
  }
  // Spans are disjoint, so a comment that covers the whole line (a line inside a block comment,
  // even an empty one) is the only span there.
  const bool whole = first->begin <= line_begin && first->end >= line_end;
  if (whole) {
    if (region == MatchRegion::code) return std::nullopt;
    return line;
  }
  // For code, the buffer starts as the line and comments are blanked; for comments, it starts all
  // spaces and the comment bytes are copied back.
  const bool code = region == MatchRegion::code;
  buffer.assign(code ? line : std::string_view{});
  if (!code) buffer.assign(line.size(), ' ');
  for (auto it = first; it != last; ++it) {
    // Each span is clipped to the line and made line-relative. With line_begin 100, length 30 and
    // comment [95,110), this gives b 0 and e 10.
    size_t b = std::max(it->begin, line_begin) - line_begin;
    size_t e = std::min(it->end, line_end) - line_begin;
    if (code) {
      std::memset(buffer.data() + b, ' ', e - b);
    } else {
      std::memcpy(buffer.data() + b, line.data() + b, e - b);
    }
  }
  // The view lives in `buffer`, valid until the buffer next changes.
  return std::string_view(buffer);
}

}  // namespace tarnwick
