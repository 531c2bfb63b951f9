// A walk over PCRE2's syntax that only needs to know where each item starts and whether an
// unbounded quantifier follows it; no library exposes PCRE2's own parse, so it is written here.
#include "core/regex/repeat_callouts.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "core/regex/pattern_text.h"

namespace tarnwick {
namespace {

using namespace pattern_text;

class Walker {
 public:
  explicit Walker(std::string_view pattern) : p_(pattern) {}

  // Fills `repeat_starts` with the start of every item an unbounded quantifier follows.
  bool run() {
    std::vector<size_t> groups;  // start offsets of the open groups
    size_t item = kNone;         // start of the item a quantifier would apply to
    while (pos_ < p_.size()) {
      const char c = p_[pos_];
      if (c == '*' || c == '+' || c == '?' || c == '{') {
        const size_t before = pos_;
        bool unbounded = false;
        bool ranged = false;
        if (!quantifier(unbounded, ranged)) return false;
        if (pos_ == before) {  // a "{" that is a literal brace
          item = pos_;
          ++pos_;
          continue;
        }
        if (item == kNone) return false;
        if (unbounded) repeat_starts.push_back(item);
        if (p_[item] == '(') ++repeated_groups;
        if (ranged) ++ranged_repeats;
        item = kNone;
        continue;
      }
      switch (c) {
        case '\\':
          item = pos_;
          if (!escape()) return false;
          break;
        case '[':
          item = pos_;
          if (!bracket()) return false;
          break;
        case '(':
          if (peek(1) == '?' && peek(2) == '#') {
            const size_t close = p_.find(')', pos_);
            if (close == std::string_view::npos) return false;
            pos_ = close + 1;
            break;
          }
          if (peek(1) == '*') {  // verbs and alpha assertions: left alone, never repeated
            const size_t close = p_.find(')', pos_);
            if (close == std::string_view::npos) return false;
            pos_ = close + 1;
            item = kNone;
            break;
          }
          if (peek(1) == '?') {
            const size_t start = pos_;
            bool opens = false;
            if (!group_prefix(opens)) return false;
            if (opens) {
              groups.push_back(start);
              item = kNone;
            } else {
              item = start;  // an option setting, a back-reference or a call: one item
            }
            break;
          }
          groups.push_back(pos_);
          ++pos_;
          item = kNone;
          break;
        case ')':
          if (groups.empty()) return false;
          item = groups.back();
          groups.pop_back();
          ++pos_;
          break;
        case '|':
        case '^':
        case '$':
          item = kNone;
          ++pos_;
          break;
        default:
          item = pos_;
          pos_ += std::min(utf8_length(c), p_.size() - pos_);
          break;
      }
    }
    return groups.empty();
  }

  std::vector<size_t> repeat_starts;
  int repeated_groups = 0;  // groups with any quantifier
  int ranged_repeats = 0;   // items repeated "{n,m}" times

 private:
  static constexpr size_t kNone = std::string_view::npos;
  std::string_view p_;
  size_t pos_ = 0;

  char peek(size_t ahead) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }

  // Reads what follows "(?": the prefix of a group that opens (`opens`), or a whole item that
  // ends at its ")" (an option setting, a back-reference by name, a recursion or call).
  bool group_prefix(bool& opens) {
    const char c = peek(2);
    opens = true;
    switch (c) {
      case ':':
      case '=':
      case '!':
      case '>':
      case '|':
        pos_ += 3;
        return true;
      case '<':
        if (peek(3) == '=' || peek(3) == '!') {
          pos_ += 4;
          return true;
        }
        return skip_past(pos_ + 3, '>');
      case '\'':
        return skip_past(pos_ + 3, '\'');
      case 'P':
        if (peek(3) == '<') return skip_past(pos_ + 4, '>');
        if (peek(3) == '=' || peek(3) == '>') {
          opens = false;
          return skip_past(pos_ + 4, ')');
        }
        return false;
      case 'C':
      case '(':
        return false;  // callouts and conditionals
      default:
        break;
    }
    if (c == 'R' || c == '&' || c == '-' || c == '+' || is_digit(c)) {
      opens = false;
      return skip_past(pos_ + 2, ')');
    }
    // Options: "(?i)" sets them for the rest of the group, "(?i:" opens a group.
    size_t i = pos_ + 2;
    while (i < p_.size() &&
           (std::isalpha(static_cast<unsigned char>(p_[i])) != 0 || p_[i] == '-' || p_[i] == '^')) {
      ++i;
    }
    if (i >= p_.size() || (p_[i] != ')' && p_[i] != ':')) return false;
    opens = p_[i] == ':';
    pos_ = i + 1;
    return true;
  }

  bool skip_past(size_t from, char close) {
    const size_t end = p_.find(close, from);
    if (end == std::string_view::npos) return false;
    pos_ = end + 1;
    return true;
  }

  // Reads a quantifier and its lazy or possessive suffix; leaves `pos_` where it was for a "{"
  // that does not start one.
  bool quantifier(bool& unbounded, bool& ranged) {
    const char c = p_[pos_];
    if (c == '{') {
      size_t i = pos_ + 1;
      const size_t digits = i;
      while (i < p_.size() && is_digit(p_[i])) ++i;
      if (i == digits) return true;  // "{,n}" and "{x" are literal here
      bool open_ended = false;
      if (i < p_.size() && p_[i] == ',') {
        ++i;
        open_ended = i < p_.size() && p_[i] == '}';
        while (i < p_.size() && is_digit(p_[i])) ++i;
      }
      if (i >= p_.size() || p_[i] != '}') return true;
      unbounded = open_ended;
      ranged = !open_ended && p_.substr(pos_, i - pos_).find(',') != std::string_view::npos;
      pos_ = i + 1;
    } else {
      unbounded = c != '?';
      ++pos_;
    }
    if (peek(0) == '?' || peek(0) == '+') ++pos_;
    return true;
  }

  bool escape() {
    if (pos_ + 1 >= p_.size()) return false;
    const char c = p_[pos_ + 1];
    if (c == 'Q') {
      // Quoted text: a quantifier after "\E" would apply to its last character, inside the
      // quote, where no callout can go.
      const size_t end = p_.find("\\E", pos_ + 2);
      if (end == std::string_view::npos) {
        pos_ = p_.size();
        return true;
      }
      pos_ = end + 2;
      const char next = peek(0);
      return next != '*' && next != '+' && next != '?' && next != '{';
    }
    // Escapes with a braced, angled or quoted argument.
    if ((c == 'x' || c == 'o' || c == 'p' || c == 'P' || c == 'N') && peek(2) == '{') {
      const size_t close = p_.find('}', pos_);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
      return true;
    }
    if (c == 'k' || c == 'g') {
      const char close = closing_delimiter(peek(2));
      if (close != '\0') {
        const size_t end = p_.find(close, pos_ + 3);
        if (end == std::string_view::npos) return false;
        pos_ = end + 1;
        return true;
      }
      size_t i = pos_ + 2;
      if (i < p_.size() && (p_[i] == '-' || p_[i] == '+')) ++i;
      while (i < p_.size() && is_digit(p_[i])) ++i;
      pos_ = i;
      return true;
    }
    if (c == 'x') {
      size_t i = pos_ + 2;
      const size_t first = i;
      while (i < p_.size() && i < first + 2 && is_hex(p_[i])) {
        ++i;
      }
      pos_ = i;
      return true;
    }
    if (c == 'c') {
      pos_ = std::min(p_.size(), pos_ + 3);
      return true;
    }
    if (is_digit(c)) {
      size_t i = pos_ + 1;
      while (i < p_.size() && is_digit(p_[i])) ++i;
      pos_ = i;
      return true;
    }
    if (c == 'p' || c == 'P') {  // a one-letter property
      pos_ = std::min(p_.size(), pos_ + 3);
      return true;
    }
    pos_ += 1;
    pos_ += std::min(utf8_length(p_[pos_]), p_.size() - pos_);
    return true;
  }

  bool bracket() {
    ++pos_;
    if (peek(0) == '^') ++pos_;
    if (peek(0) == ']') ++pos_;
    while (pos_ < p_.size()) {
      const char c = p_[pos_];
      if (c == ']') {
        ++pos_;
        return true;
      }
      if (c == '[' && (peek(1) == ':' || peek(1) == '.' || peek(1) == '=')) {
        const char kind = peek(1);
        const size_t end = p_.find(std::string{kind, ']'}, pos_ + 2);
        if (end == std::string_view::npos) return false;
        pos_ = end + 2;
        continue;
      }
      if (c == '\\') {
        if (peek(1) == 'Q') {
          const size_t end = p_.find("\\E", pos_ + 2);
          if (end == std::string_view::npos) return false;
          pos_ = end + 2;
          continue;
        }
        if (!escape()) return false;
        continue;
      }
      pos_ += std::min(utf8_length(c), p_.size() - pos_);
    }
    return false;
  }
};

}  // namespace

std::optional<std::string> with_repeat_callouts(std::string_view engine_pattern, bool anchored) {
  Walker walker(engine_pattern);
  if (!walker.run()) return std::nullopt;
  std::vector<size_t>& starts = walker.repeat_starts;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  // One at the start where an attempt could do much work before entering an unbounded repeat,
  // unless the first repeated item is there, or the pattern is tried at one position only.
  const bool combinatorial = walker.repeated_groups > 0 || walker.ranged_repeats >= 2;
  const bool at_start = !starts.empty() && starts.front() == 0;
  std::string out = combinatorial && !at_start && !anchored ? "(?C2)" : "";
  static_assert(kRepeatCallout == 1 && kAttemptCallout == 2);
  out.reserve(engine_pattern.size() + 5 * (starts.size() + 1));
  size_t copied = 0;
  for (size_t start : starts) {
    out.append(engine_pattern.substr(copied, start - copied));
    out += "(?C1)";
    copied = start;
  }
  out.append(engine_pattern.substr(copied));
  return out;
}

}  // namespace tarnwick
