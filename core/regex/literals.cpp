// Required-literal analysis of PCRE2 pattern text: a small recursive-descent reader that follows
// literals, escapes, classes, groups, look-around and quantifiers, and gives up (proving nothing)
// on anything else.
#include "core/regex/literals.h"

#include "core/regex/pattern_text.h"

#include <algorithm>
#include <optional>

namespace tarnwick {
namespace {

using LiteralSet = std::vector<std::string>;  // a match contains at least one of these

using namespace pattern_text;

// A set is better when its shortest text is longer; then when it has fewer texts.
bool better(const LiteralSet& a, const LiteralSet& b) {
  auto shortest = [](const LiteralSet& s) {
    size_t n = std::string::npos;
    for (const auto& t : s) n = std::min(n, t.size());
    return n;
  };
  const size_t sa = shortest(a);
  const size_t sb = shortest(b);
  if (sa != sb) return sa > sb;
  return a.size() < b.size();
}

enum class Quantifier { none, optional, repeated };

class Reader {
 public:
  Reader(std::string_view pattern, bool ignore_case) : p_(pattern), ignore_case_(ignore_case) {}

  LiteralSet run() {
    auto best = alternation();
    if (failed_ || pos_ != p_.size() || !best) return {};
    return *best;
  }

 private:
  std::string_view p_;
  bool ignore_case_;
  size_t pos_ = 0;
  bool failed_ = false;

  bool at(char c) const { return pos_ < p_.size() && p_[pos_] == c; }
  char peek(size_t ahead) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  std::nullopt_t fail() {
    failed_ = true;
    return std::nullopt;
  }

  // Alternatives up to ")" or the end: each must prove something, and the union is the answer.
  std::optional<LiteralSet> alternation() {
    std::vector<std::optional<LiteralSet>> branches;
    for (;;) {
      branches.push_back(sequence());
      if (failed_) return std::nullopt;
      if (!at('|')) break;
      ++pos_;
    }
    if (branches.size() == 1) return branches.front();
    LiteralSet all;
    for (const auto& branch : branches) {
      if (!branch) return std::nullopt;
      for (const auto& text : *branch) {
        if (std::find(all.begin(), all.end(), text) == all.end()) all.push_back(text);
      }
    }
    return all;
  }

  // One alternative: the best of its runs of consecutive literal characters and required groups.
  std::optional<LiteralSet> sequence() {
    std::optional<LiteralSet> best;
    std::string run;
    auto consider = [&best](LiteralSet set) {
      if (!best || better(set, *best)) best = std::move(set);
    };
    auto flush = [&] {
      if (!run.empty()) consider({run});
      run.clear();
    };
    while (pos_ < p_.size() && !at('|') && !at(')')) {
      std::string literal;
      std::optional<LiteralSet> group;
      bool is_group = false;
      if (!atom(literal, group, is_group)) return fail();
      const Quantifier q = quantifier();
      if (failed_) return std::nullopt;
      if (!literal.empty()) {
        if (q == Quantifier::optional) {
          flush();
        } else {
          run += literal;
          if (q == Quantifier::repeated) flush();
        }
      } else {
        flush();
        if (is_group && group && q != Quantifier::optional) consider(*group);
      }
    }
    flush();
    return best;
  }

  // Reads one atom. A literal character lands in `literal`; a group's answer in `group`; anything
  // else (classes, escapes, assertions, look-around) leaves both empty.
  bool atom(std::string& literal, std::optional<LiteralSet>& group, bool& is_group) {
    const char c = p_[pos_];
    switch (c) {
      case '\\':
        return escape(literal);
      case '[':
        return skip_class();
      case '(':
        is_group = true;
        return parenthesis(group);
      case '.':
      case '^':
      case '$':
        ++pos_;
        return true;
      case '*':
      case '+':
      case '?':
      case '{':  // literal or quantifier depending on the library version: not followed
        return false;
      default:
        break;
    }
    const size_t len = std::min(utf8_length(c), p_.size() - pos_);
    const std::string_view ch = p_.substr(pos_, len);
    pos_ += len;
    keep_literal(ch, literal);
    return true;
  }

  void keep_literal(std::string_view ch, std::string& literal) const {
    if (ch == "\n") return;  // lines never hold a line feed
    if (ignore_case_) {
      const char c = ch[0];
      if (ch.size() != 1 || static_cast<unsigned char>(c) >= 0x80) return;
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower == 'k' || lower == 's') return;
      literal = std::string(1, lower);
      return;
    }
    literal = std::string(ch);
  }

  bool escape(std::string& literal) {
    if (pos_ + 1 >= p_.size()) return false;
    const char d = p_[pos_ + 1];
    if (static_cast<unsigned char>(d) < 0x80 && !is_ascii_alnum(d)) {
      pos_ += 2;
      keep_literal(std::string_view(&d, 1), literal);
      return true;
    }
    if (!is_ascii_alnum(d)) {  // a backslash before a non-ASCII character
      pos_ += 1 + std::min(utf8_length(d), p_.size() - pos_ - 1);
      return true;
    }
    pos_ += 2;
    switch (d) {
      case 'Q':
      case 'E':
        return false;
      case 'c':
        if (pos_ >= p_.size()) return false;
        ++pos_;
        return true;
      case 'x':
        if (at('{')) return skip_to('}');
        for (int k = 0; k < 2 && pos_ < p_.size() && is_hex(p_[pos_]); ++k) ++pos_;
        return true;
      case 'o':
      case 'p':
      case 'P':
      case 'N':
        if (at('{')) return skip_to('}');
        if (d == 'p' || d == 'P') {  // one-letter property
          if (pos_ >= p_.size()) return false;
          ++pos_;
        }
        return true;
      case 'g':
      case 'k':
        if (at('{')) return skip_to('}');
        if (at('<')) return skip_to('>');
        if (at('\'')) return skip_to('\'');
        if (at('-') || at('+')) ++pos_;
        while (pos_ < p_.size() && is_digit(p_[pos_])) ++pos_;
        return true;
      default:
        while (is_digit(d) && pos_ < p_.size() && is_digit(p_[pos_])) ++pos_;
        return true;
    }
  }

  // From an opening character at `pos_`, moves past the next `close`.
  bool skip_to(char close) {
    const size_t end = p_.find(close, pos_ + 1);
    if (end == std::string_view::npos) return false;
    pos_ = end + 1;
    return true;
  }

  bool skip_class() {
    ++pos_;
    if (at('^')) ++pos_;
    if (at(']')) ++pos_;
    while (pos_ < p_.size()) {
      const char c = p_[pos_];
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (peek(1) == 'Q' || peek(1) == 'E') return false;
        pos_ += 2;
        continue;
      }
      if (c == '[' && (peek(1) == ':' || peek(1) == '.' || peek(1) == '=')) return false;
      ++pos_;
    }
    return false;
  }

  bool parenthesis(std::optional<LiteralSet>& group) {
    ++pos_;
    bool look_around = false;
    if (at('*')) return false;
    if (at('?')) {
      const char k = peek(1);
      if (k == ':' || k == '>') {
        pos_ += 2;
      } else if (k == '=' || k == '!') {
        pos_ += 2;
        look_around = true;
      } else if (k == '<' && (peek(2) == '=' || peek(2) == '!')) {
        pos_ += 3;
        look_around = true;
      } else if (k == '<' || k == '\'' || (k == 'P' && peek(2) == '<')) {
        pos_ += k == 'P' ? 2 : 1;  // now on the opening "<" or quote of the name
        if (!skip_to(k == '\'' ? '\'' : '>')) return false;
      } else {
        return false;  // inline options, comments, conditions, recursion
      }
    }
    auto inner = alternation();
    if (failed_ || !at(')')) return false;
    ++pos_;
    if (!look_around) group = std::move(inner);
    return true;
  }

  // The quantifier after an atom, if any, with its lazy or possessive suffix.
  Quantifier quantifier() {
    Quantifier q = Quantifier::none;
    if (at('?') || at('*')) {
      q = Quantifier::optional;
      ++pos_;
    } else if (at('+')) {
      q = Quantifier::repeated;
      ++pos_;
    } else if (at('{')) {
      size_t i = pos_ + 1;
      const size_t min_start = i;
      while (i < p_.size() && is_digit(p_[i])) ++i;
      if (i == min_start) {
        fail();
        return q;
      }
      const bool zero =
          p_.substr(min_start, i - min_start).find_first_not_of('0') == std::string_view::npos;
      if (i < p_.size() && p_[i] == ',') {
        ++i;
        while (i < p_.size() && is_digit(p_[i])) ++i;
      }
      if (i >= p_.size() || p_[i] != '}') {
        fail();
        return q;
      }
      pos_ = i + 1;
      q = zero ? Quantifier::optional : Quantifier::repeated;
    } else {
      return q;
    }
    if (at('?') || at('+')) ++pos_;
    return q;
  }
};

}  // namespace

std::vector<std::string> required_literals(std::string_view engine_pattern, bool ignore_case) {
  return Reader(engine_pattern, ignore_case).run();
}

}  // namespace tarnwick
