// The widening is written here by hand: it is a walk over PCRE2's syntax that must know, construct
// by construct, whether RE2 reads it as the same language or a larger one, which no library
// offers. It follows the constructs rule patterns use and refuses the rest.
#include "core/regex/linear_filter.h"

#include <re2/re2.h>

#include "core/regex/pattern_text.h"

namespace tarnwick {
namespace {

using namespace pattern_text;

bool is_name_char(char c) { return is_ascii_alnum(c) || c == '_'; }

constexpr std::string_view kAnyText = "(?s:.*)";
constexpr std::string_view kNothing = "(?:)";

class Widener {
 public:
  Widener(std::string_view pattern, bool multiline) : p_(pattern), multiline_(multiline) {}

  std::optional<WidenedPattern> run() {
    while (pos_ < p_.size()) {
      if (!item()) return std::nullopt;
    }
    return WidenedPattern{std::move(out_), repeats_any_character_};
  }

 private:
  std::string_view p_;
  bool multiline_;
  size_t pos_ = 0;
  std::string out_;
  size_t any_character_end_ = std::string::npos;  // where the last "." written ends
  bool repeats_any_character_ = false;

  // Notes an unbounded repetition of what was just written.
  void unbounded() {
    if (out_.size() == any_character_end_) repeats_any_character_ = true;
  }

  bool at(std::string_view s) const { return p_.substr(pos_, s.size()) == s; }
  char peek(size_t ahead) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }

  // Copies one character (all bytes of a UTF-8 sequence).
  void copy_char() {
    const size_t n = std::min(utf8_length(p_[pos_]), p_.size() - pos_);
    out_.append(p_.substr(pos_, n));
    pos_ += n;
  }

  bool item() {
    const char c = p_[pos_];
    switch (c) {
      case '\\':
        return escape(false);
      case '[':
        return bracket();
      case '(':
        return group();
      case '.':
        out_ += "(?s:.)";
        any_character_end_ = out_.size();
        ++pos_;
        return true;
      case '^':
      case '$':
        // Without "m" both are the line's ends, as in RE2; with it they also match beside a
        // carriage return, which RE2 does not know, so they are dropped.
        if (multiline_) {
          out_ += kNothing;
        } else {
          out_ += c;
        }
        ++pos_;
        return true;
      case '*':
      case '+':
        unbounded();
        out_ += c;
        ++pos_;
        quantifier_suffix();
        return true;
      case '?':
        out_ += c;
        ++pos_;
        quantifier_suffix();
        return true;
      case '{':
        return brace();
      default:
        copy_char();
        return true;
    }
  }

  // After a quantifier: a lazy "?" stays, a possessive "+" goes (a larger language).
  void quantifier_suffix() {
    if (peek(0) == '?') {
      out_ += '?';
      ++pos_;
    } else if (peek(0) == '+') {
      ++pos_;
    }
  }

  // "{n}", "{n,}" and "{n,m}" repeat; any other "{" is a literal brace in PCRE2.
  bool brace() {
    size_t i = pos_ + 1;
    const size_t digits_start = i;
    while (i < p_.size() && is_digit(p_[i])) ++i;
    bool counted = i > digits_start;
    bool open_ended = false;
    if (counted && i < p_.size() && p_[i] == ',') {
      ++i;
      open_ended = i < p_.size() && p_[i] == '}';
      while (i < p_.size() && is_digit(p_[i])) ++i;
    }
    counted = counted && i < p_.size() && p_[i] == '}';
    if (!counted) {
      out_ += "\\{";
      ++pos_;
      return true;
    }
    if (open_ended) unbounded();
    out_.append(p_.substr(pos_, i + 1 - pos_));
    pos_ = i + 1;
    quantifier_suffix();
    return true;
  }

  // Copies "\x{...}" or "\xhh" (up to two hexadecimal digits).
  bool hex_escape() {
    size_t i = pos_ + 2;
    if (i < p_.size() && p_[i] == '{') {
      const size_t close = p_.find('}', i);
      if (close == std::string_view::npos) return false;
      for (size_t k = i + 1; k < close; ++k) {
        if (!is_hex(p_[k])) return false;
      }
      i = close + 1;
    } else {
      const size_t first = i;
      while (i < p_.size() && i < first + 2 && is_hex(p_[i])) ++i;
      if (i == first) return false;
    }
    out_.append(p_.substr(pos_, i - pos_));
    pos_ = i;
    return true;
  }

  // Skips a group name up to `close` and the delimiter itself.
  bool skip_name(char close) {
    size_t i = pos_;
    while (i < p_.size() && p_[i] != close) {
      if (!is_name_char(p_[i]) && p_[i] != '-' && p_[i] != '+') return false;
      ++i;
    }
    if (i >= p_.size()) return false;
    pos_ = i + 1;
    return true;
  }

  bool escape(bool in_class) {
    if (pos_ + 1 >= p_.size()) return false;
    const char c = p_[pos_ + 1];
    if (in_class) {
      switch (c) {
        case 'b':  // a backspace inside brackets
          out_ += "\\x08";
          pos_ += 2;
          return true;
        case 'x':
          return hex_escape();
        case 'n':
        case 't':
        case 'r':
        case 'f':
        case 'a':
          out_.append(p_.substr(pos_, 2));
          pos_ += 2;
          return true;
        case 'E':
          pos_ += 2;
          return true;
        default:
          break;
      }
    } else {
      switch (c) {
        case 'b':
        case 'B':
        case 'G':
        case 'Z':
          out_ += kNothing;
          pos_ += 2;
          return true;
        case 'A':
        case 'z':
        case 'n':
        case 't':
        case 'r':
        case 'f':
        case 'a':
          out_.append(p_.substr(pos_, 2));
          pos_ += 2;
          return true;
        case 'x':
          return hex_escape();
        case 'E':
          pos_ += 2;
          return true;
        case 'Q': {
          // Quoted text, copied as RE2 reads it the same way.
          const size_t end = p_.find("\\E", pos_ + 2);
          const size_t stop = end == std::string_view::npos ? p_.size() : end + 2;
          out_.append(p_.substr(pos_, stop - pos_));
          if (end == std::string_view::npos) out_ += "\\E";
          pos_ = stop;
          return true;
        }
        case 'k': {
          const char close = closing_delimiter(peek(2));
          if (close == '\0') return false;
          pos_ += 3;
          if (!skip_name(close)) return false;
          out_ += kAnyText;
          return true;
        }
        case 'g': {
          const char close = closing_delimiter(peek(2));
          if (close != '\0') {
            pos_ += 3;
            if (!skip_name(close)) return false;
          } else {
            size_t i = pos_ + 2;
            if (i < p_.size() && (p_[i] == '-' || p_[i] == '+')) ++i;
            const size_t digits = i;
            while (i < p_.size() && is_digit(p_[i])) ++i;
            if (i == digits) return false;
            pos_ = i;
          }
          out_ += kAnyText;
          return true;
        }
        default:
          if (c >= '1' && c <= '9') {
            // A back-reference (or, past the number of groups, an octal character): either way
            // some text.
            pos_ += 1;
            while (pos_ < p_.size() && is_digit(p_[pos_])) ++pos_;
            out_ += kAnyText;
            return true;
          }
          break;
      }
    }
    // Class shorthands, properties, octal and control escapes and the like are refused.
    if (is_ascii_alnum(c)) return false;
    if (static_cast<unsigned char>(c) < 0x80) {
      out_.append(p_.substr(pos_, 2));
      pos_ += 2;
      return true;
    }
    ++pos_;  // an escaped non-ASCII character is itself
    copy_char();
    return true;
  }

  bool bracket() {
    out_ += '[';
    ++pos_;
    if (peek(0) == '^') {
      out_ += '^';
      ++pos_;
    }
    if (peek(0) == ']') {  // a leading "]" is a member
      out_ += "\\]";
      ++pos_;
    }
    while (pos_ < p_.size()) {
      const char c = p_[pos_];
      if (c == ']') {
        out_ += ']';
        ++pos_;
        return true;
      }
      if (c == '[') {
        const char next = peek(1);
        if (next == ':' || next == '.' || next == '=') return false;  // POSIX classes
        out_ += "\\[";
        ++pos_;
        continue;
      }
      if (c == '\\') {
        if (!escape(true)) return false;
        continue;
      }
      copy_char();
    }
    return false;
  }

  // Moves past the ")" closing the group whose body starts at `pos_`.
  bool skip_group_body() {
    int depth = 1;
    while (pos_ < p_.size()) {
      const char c = p_[pos_];
      if (c == '\\') {
        if (peek(1) == 'Q') {
          const size_t end = p_.find("\\E", pos_ + 2);
          if (end == std::string_view::npos) return false;
          pos_ = end + 2;
        } else {
          pos_ += 2;
        }
      } else if (c == '[') {
        const size_t mark = out_.size();
        if (!bracket()) return false;
        out_.resize(mark);
      } else if (c == '(') {
        ++depth;
        ++pos_;
      } else if (c == ')') {
        ++pos_;
        if (--depth == 0) return true;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  bool group() {
    if (peek(1) != '?') {
      if (peek(1) == '*') return false;  // verbs and alpha assertions
      out_ += '(';
      ++pos_;
      return true;
    }
    // "(?" forms.
    const char c = peek(2);
    switch (c) {
      case ':':
      case '>':  // atomic: the same language without the atomicity, or a larger one
      case '|':  // branch reset
        out_ += "(?:";
        pos_ += 3;
        return true;
      case '=':
      case '!':
        pos_ += 3;
        out_ += kNothing;
        return skip_group_body();
      case '#': {
        const size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return false;
        out_ += kNothing;
        pos_ = close + 1;
        return true;
      }
      case '<':
        if (peek(3) == '=' || peek(3) == '!') {
          pos_ += 4;
          out_ += kNothing;
          return skip_group_body();
        }
        pos_ += 3;
        if (!skip_name('>')) return false;
        out_ += '(';
        return true;
      case '\'':
        pos_ += 3;
        if (!skip_name('\'')) return false;
        out_ += '(';
        return true;
      case 'P':
        if (peek(3) == '<') {
          pos_ += 4;
          if (!skip_name('>')) return false;
          out_ += '(';
          return true;
        }
        if (peek(3) == '=' || peek(3) == '>') {
          pos_ += 4;
          if (!skip_name(')')) return false;
          out_ += kAnyText;
          return true;
        }
        return false;
      default:
        return inline_options();
    }
  }

  // "(?i)", "(?-i:...)" and the like, with only the options RE2 reads alike: i and s.
  bool inline_options() {
    size_t i = pos_ + 2;
    while (i < p_.size() && (p_[i] == 'i' || p_[i] == 's' || p_[i] == '-')) ++i;
    if (i == pos_ + 2 || i >= p_.size() || (p_[i] != ')' && p_[i] != ':')) return false;
    out_.append(p_.substr(pos_, i + 1 - pos_));
    pos_ = i + 1;
    return true;
  }
};

}  // namespace

std::optional<WidenedPattern> widen_for_linear_search(std::string_view engine_pattern,
                                                      bool multiline) {
  return Widener(engine_pattern, multiline).run();
}

LinearFilter::LinearFilter(std::unique_ptr<re2::RE2> re, int program_size)
    : re_(std::move(re)), program_size_(program_size) {}

LinearFilter::~LinearFilter() = default;

std::unique_ptr<LinearFilter> LinearFilter::build(std::string_view engine_pattern, bool ignore_case,
                                                  bool multiline) {
  const std::optional<WidenedPattern> widened = widen_for_linear_search(engine_pattern, multiline);
  if (!widened) return nullptr;
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(!ignore_case);
  options.set_log_errors(false);
  auto re = std::make_unique<re2::RE2>(widened->text, options);
  if (!re->ok()) return nullptr;
  const int size = re->ProgramSize();
  if (size <= 0 || size > kMaxProgramSize) return nullptr;
  return std::unique_ptr<LinearFilter>(new LinearFilter(std::move(re), size));
}

bool LinearFilter::may_match(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

}  // namespace tarnwick
