/*
 * Works out, from a regex's own text, a set of literals one of which must appear in any line the
 * pattern matches, or gives up. Analyzer reads the pattern by recursive descent (alternation, then
 * concatenation, then quantified atoms), and each part yields an Info: the exact texts it can
 * match, and/or a set one of which every match contains. Concatenation joins exact sets by cross
 * product while they stay small and keeps the best candidate otherwise; alternation unites its
 * branches. Any construct the reader does not handle fails the whole analysis, and
 * required_literals then returns nothing.
 */
#include "core/scan/required_literals.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tarnwick {

namespace {

using Set = std::vector<std::string>;

// cross gives up above 24 joined texts or on a joined text over 64 bytes; alternation keeps a
// required set of at most 64 texts.
constexpr size_t kMaxExact = 24;   // largest exact set kept while combining
constexpr size_t kMaxAnyOf = 64;   // largest alternative set worth searching for
constexpr size_t kMaxLength = 64;  // longest literal kept

// What is known about the texts one part of a pattern matches.
struct Info {
  std::optional<Set> exact;     // every match is one of these texts
  std::optional<Set> required;  // every match contains one of these texts
};

// Sorted and without duplicates, so branch unions and case folding leave one copy of each text.
void normalise(Set& s) {
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
}

bool has_empty(const Set& s) {
  return std::any_of(s.begin(), s.end(), [](const std::string& t) { return t.empty(); });
}

// The set a line must contain one of, or nothing when the part promises no text.
std::optional<Set> usable(const Info& info) {
  // A set holding the empty string promises nothing, since every line contains it. Exact is tried
  // first.
  if (info.exact && !info.exact->empty() && !has_empty(*info.exact)) return info.exact;
  if (info.required && !info.required->empty() && !has_empty(*info.required)) {
    return info.required;
  }
  return std::nullopt;
}

// SIZE_MAX for an empty set; concatenation filters those out before comparing.
size_t shortest(const Set& s) {
  size_t n = SIZE_MAX;
  for (const auto& t : s) n = std::min(n, t.size());
  return n;
}

// Longer literals are rarer; among equally long ones fewer alternatives are cheaper.
bool better(const Set& a, const Set& b) {
  size_t la = shortest(a), lb = shortest(b);
  if (la != lb) return la > lb;
  return a.size() < b.size();
}

// E.g. {"a","b"} with {"c","d"} gives {"ac","ad","bc","bd"}. nullopt when the product would exceed
// 24 texts or a joined text 64 bytes.
std::optional<Set> cross(const Set& a, const Set& b) {
  if (a.size() * b.size() > kMaxExact) return std::nullopt;
  Set out;
  for (const auto& x : a) {
    for (const auto& y : b) {
      if (x.size() + y.size() > kMaxLength) return std::nullopt;
      out.push_back(x + y);
    }
  }
  normalise(out);
  return out;
}

// {""} is the exact set of a part that matches without consuming text, so joining it changes
// nothing; opaque promises nothing.
Info literal(std::string text) { return Info{Set{std::move(text)}, std::nullopt}; }
Info zero_width() { return literal(""); }
Info opaque() { return Info{}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class Analyzer {
 public:
  explicit Analyzer(std::string_view p) : p_(p) {}

  // Also fails when text remains, e.g. a stray ")" ends the top alternation before the pattern's
  // end.
  std::optional<Info> run() {
    Info info = alternation();
    if (failed_ || pos_ != p_.size()) return std::nullopt;
    return info;
  }
  bool saw_case_insensitive() const { return ci_; }

 private:
  bool at_end() const { return pos_ >= p_.size(); }
  char peek(size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool starts(std::string_view s) const { return p_.substr(pos_).starts_with(s); }
  Info fail() {
    failed_ = true;
    return Info{};
  }

  Info alternation() {
    std::vector<Info> branches{concatenation()};
    while (!failed_ && peek() == '|' && !at_end()) {
      ++pos_;
      branches.push_back(concatenation());
    }
    // A lone branch passes through unchanged.
    if (branches.size() == 1) return branches.front();
    Info out;
    Set exact, any;
    bool all_exact = true, all_usable = true;
    // Exact only when every branch is exact (union at most 24); required only when every branch
    // has a usable set. E.g. "a|bc" is exact {"a","bc"}, while "a|." has neither, since a line can
    // match through ".".
    for (const Info& b : branches) {
      if (b.exact) {
        exact.insert(exact.end(), b.exact->begin(), b.exact->end());
      } else {
        all_exact = false;
      }
      if (auto u = usable(b)) {
        any.insert(any.end(), u->begin(), u->end());
      } else {
        all_usable = false;
      }
    }
    normalise(exact);
    normalise(any);
    if (all_exact && exact.size() <= kMaxExact) out.exact = exact;
    if (all_usable && any.size() <= kMaxAnyOf) out.required = any;
    return out;
  }

  Info concatenation() {
    // {""} is the identity for cross, so the run collects the exact texts of consecutive items.
    // E.g. "ab[0-9]cd" gives candidates {"ab"} and {"cd"}; the tie keeps the first.
    Set run{""};
    bool all_exact = true;
    std::vector<Set> candidates;
    while (!failed_ && !at_end() && peek() != '|' && peek() != ')') {
      Info item = quantified(atom());
      if (failed_) break;
      if (item.exact) {
        if (auto joined = cross(run, *item.exact)) {
          run = std::move(*joined);
          continue;
        }
        // Product too large: the run so far becomes a candidate and the item's own texts start a
        // new run.
        candidates.push_back(run);
        run = *item.exact;
        all_exact = false;
        continue;
      }
      all_exact = false;
      candidates.push_back(run);
      // A non-exact item, such as a group with a required set, offers that set as a candidate of
      // its own.
      if (item.required) candidates.push_back(*item.required);
      run = Set{""};
    }
    candidates.push_back(run);
    Info out;
    // An empty concatenation stays exact {""}.
    if (all_exact) out.exact = run;
    for (Set& c : candidates) {
      // Skips a fresh run {""} and sets holding "" from optional items.
      if (c.empty() || has_empty(c)) continue;
      if (!out.required || better(c, *out.required)) out.required = std::move(c);
    }
    return out;
  }

  Info quantified(Info item) {
    if (failed_ || at_end()) return item;
    size_t min = 0, max = SIZE_MAX;
    char c = peek();
    if (c == '*') {
      ++pos_;
    } else if (c == '+') {
      min = 1;
      ++pos_;
    } else if (c == '?') {
      max = 1;
      ++pos_;
    } else if (c == '{') {
      if (!counted(min, max)) return fail();
    } else {
      return item;
    }
    // The lazy or possessive suffix is consumed here.
    if (peek() == '?' || peek() == '+') ++pos_;  // lazy or possessive: same texts
    // A quantifier directly after another is given up.
    if (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{') return fail();

    if (min == 1 && max == 1) return item;
    // Zero repetitions are allowed, so nothing is required; only "x?" with exact x keeps texts,
    // e.g. "b?" gives {"","b"} and "ab?" then joins to {"a","ab"}.
    if (min == 0) {
      Info out;
      if (max == 1 && item.exact) {
        Set with_empty = *item.exact;
        with_empty.push_back("");
        normalise(with_empty);
        out.exact = std::move(with_empty);
      }
      return out;
    }
    // At least one repetition keeps x's required texts; the exact set is dropped because the count
    // varies, even for "{2}".
    return Info{std::nullopt, usable(item)};
  }

  // "{n}", "{n,}" or "{n,m}". Any other brace text is left to the engine, whose reading of it
  // (quantifier or literal) depends on its version, so the pattern is given up.
  bool counted(size_t& min, size_t& max) {
    // Each number is at most six digits; a seventh makes it fail. E.g. "{2,5}" gives 2 and 5,
    // while "{,5}" fails.
    size_t i = pos_ + 1;
    auto number = [&](size_t& out) {
      size_t start = i;
      out = 0;
      while (i < p_.size() && is_digit(p_[i]) && i - start < 6) out = out * 10 + (p_[i++] - '0');
      return i > start && (i >= p_.size() || !is_digit(p_[i]));
    };
    if (!number(min)) return false;
    max = min;
    if (i < p_.size() && p_[i] == ',') {
      ++i;
      if (i < p_.size() && p_[i] == '}') {
        max = SIZE_MAX;
      } else if (!number(max)) {
        return false;
      }
    }
    if (i >= p_.size() || p_[i] != '}') return false;
    pos_ = i + 1;
    return true;
  }

  Info atom() {
    char c = peek();
    switch (c) {
      case '(':
        return group();
      case '[':
        return bracket();
      case '.':
        ++pos_;
        return opaque();
      case '^':
      case '$':
        ++pos_;
        return zero_width();
      case '\\':
        return escape();
      // A quantifier with nothing before it to repeat.
      case '*':
      case '+':
      case '?':
      case '{':
        return fail();
      default:
        break;
    }
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      ++pos_;
      return literal(std::string(1, c));
    }
    // One non-ASCII character, taken as any character.
    ++pos_;
    while (!at_end() && (static_cast<unsigned char>(peek()) & 0xC0) == 0x80) ++pos_;
    return opaque();
  }

  Info group() {
    // "(*" is a verb, given up.
    ++pos_;  // "("
    bool keep = true;
    if (peek() == '*') return fail();  // verbs
    if (peek() == '?') {
      ++pos_;
      char k = peek();
      // A comment group: skipped to its first ")", contributing no text.
      if (k == '#') {
        size_t close = p_.find(')', pos_);
        if (close == std::string_view::npos) return fail();
        pos_ = close + 1;
        return zero_width();
      }
      if (k == ':' || k == '>') {
        ++pos_;
      } else if (k == '=' || k == '!') {
        ++pos_;
        keep = false;
      } else if (k == '<' && (peek(1) == '=' || peek(1) == '!')) {
        pos_ += 2;
        keep = false;
      } else if (k == '<' || k == '\'' || (k == 'P' && peek(1) == '<')) {
        if (k == 'P') ++pos_;
        char close = peek() == '\'' ? '\'' : '>';
        size_t end = p_.find(close, pos_ + 1);
        if (end == std::string_view::npos) return fail();
        pos_ = end + 1;
      } else if (!flag_group()) {
        return fail();
      } else if (p_[pos_ - 1] == ')') {
        return zero_width();  // "(?i)" and the like: a setting, no text
      }
    }
    Info inner = alternation();
    // The group must close with ")".
    if (failed_ || peek() != ')' || at_end()) return fail();
    ++pos_;
    if (!keep) return zero_width();  // look-around consumes nothing
    return inner;
  }

  // Option letters up to ":" (a group) or ")" (a setting for the rest). Extended mode changes how
  // the pattern reads, so it is given up.
  bool flag_group() {
    // Letters after "-" switch options off; "(?-i)" does not clear ci_, which once set stays set
    // for the whole pattern.
    bool on = true;
    while (!at_end()) {
      char f = peek();
      ++pos_;
      if (f == ':' || f == ')') return true;
      if (f == '-') {
        on = false;
      } else if (f == 'i') {
        if (on) ci_ = true;
      } else if (f == 'x') {
        if (on) return false;
      } else if (f != 'm' && f != 's' && f != 'n' && f != 'U' && f != 'J') {
        return false;
      }
    }
    return false;
  }

  // A character class matches one character; its members are not analysed. POSIX forms inside
  // are given up rather than parsed.
  Info bracket() {
    // A leading "^", and a "]" right after the opening, are part of the class, not its end.
    ++pos_;  // "["
    if (peek() == '^') ++pos_;
    if (peek() == ']') ++pos_;
    while (!at_end()) {
      char c = peek();
      if (c == '\\') {
        if (peek(1) == 'Q' || peek(1) == 'E') return fail();
        // An escape takes two bytes, so "\]" does not close the class.
        pos_ += 2;
        continue;
      }
      if (c == '[' && (peek(1) == ':' || peek(1) == '.' || peek(1) == '=')) return fail();
      ++pos_;
      if (c == ']') return opaque();
    }
    // An unterminated class fails.
    return fail();
  }

  bool skip_braced() {
    if (peek() != '{') return false;
    // Skips to the first "}"; false when there is no "{" here or it never closes.
    size_t close = p_.find('}', pos_);
    if (close == std::string_view::npos) return false;
    pos_ = close + 1;
    return true;
  }

  Info escape() {
    ++pos_;  // "\"
    if (at_end()) return fail();
    char c = peek();
    ++pos_;
    if (static_cast<unsigned char>(c) >= 0x80) return fail();
    // An escaped ASCII non-alphanumeric is that character, e.g. "\." is ".".
    if (!is_alnum(c)) return literal(std::string(1, c));
    switch (c) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'h':
      case 'H':
      case 'v':
      case 'V':
      case 'R':
      case 'X':
      // Control escapes such as "\n" and "\t" are treated as any character, not as literals.
      case 'n':
      case 't':
      case 'r':
      case 'f':
      case 'e':
      case 'a':
        return opaque();
      case 'N':
        if (peek() == '{') return fail();
        return opaque();
      // Anchors and boundaries match without consuming text.
      case 'b':
      case 'B':
      case 'A':
      case 'Z':
      case 'z':
      case 'G':
        return zero_width();
      case 'p':
      case 'P':
        // "\p{L}" skips the braces; "\pL" takes one letter.
        if (peek() == '{') {
          if (!skip_braced()) return fail();
        } else {
          ++pos_;
        }
        return opaque();
      case 'x':
        if (peek() == '{') {
          if (!skip_braced()) return fail();
        } else {
          // "\x" takes up to two hex digits, or a braced form.
          for (int k = 0; k < 2 && std::isxdigit(static_cast<unsigned char>(peek())); ++k) ++pos_;
        }
        return opaque();
      case 'u':
      case 'o':
        if (!skip_braced()) return fail();
        return opaque();
      case 'c':
        if (at_end()) return fail();
        ++pos_;
        return opaque();
      // "\0" with up to two more octal digits.
      case '0':
        for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k) ++pos_;
        return opaque();
      default:
        // Back-references, \Q..\E, \K and anything unknown.
        return fail();
    }
  }

  std::string_view p_;
  size_t pos_ = 0;
  bool failed_ = false;
  bool ci_ = false;
};

}  // namespace

// Nothing when the analysis fails or the whole pattern promises no usable set.
std::optional<RequiredLiterals> required_literals(std::string_view engine_pattern,
                                                  bool case_insensitive) {
  Analyzer analyzer(engine_pattern);
  std::optional<Info> info = analyzer.run();
  if (!info) return std::nullopt;
  std::optional<Set> any = usable(*info);
  if (!any) return std::nullopt;
  RequiredLiterals out;
  // Case-insensitive when the caller says so or an inline "i" flag appeared anywhere.
  out.case_insensitive = case_insensitive || analyzer.saw_case_insensitive();
  out.any_of = std::move(*any);
  if (out.case_insensitive) {
    for (std::string& s : out.any_of) {
      for (char& ch : s) {
        // Only ASCII letters are folded; normalise then merges texts that differed only in case,
        // e.g. {"AB","ab"} becomes {"ab"}.
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
    }
    normalise(out.any_of);
  }
  return out;
}

}  // namespace tarnwick
