/*
 * Builds a flat node tree from JSON text and converts it to nlohmann::json. Impl's constructor
 * runs Parser over Impl's own copy of the text. The parser appends each value to Impl::nodes after
 * its children and records a problem in `error` or `trailing` instead of throwing. parse() then
 * asks check_syntax for that problem, formatted with a line and column. Only when there is none
 * does it walk the nodes from root() with to_json.
 */
#include "core/platform/json_parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/platform/text.h"

namespace tarnwick::platform::json {

namespace detail {

namespace {

// A recursive-descent parser that records every value with its byte range and stops at the first
// syntax problem, leaving an error node where the problem sits.
class Parser {
 public:
  // s_ views Impl's own string, which is copied in the member initializer before the constructor
  // body runs the parser, so the view stays valid while the parser works.
  explicit Parser(Impl& impl) : impl_(impl), s_(impl.text) {}

  uint32_t parse_root() {
    uint32_t root = parse_value();
    // Trailing text is looked for only after a clean root, and it adds no error node.
    if (!impl_.error) {
      skip_ws();
      if (i_ < s_.size()) impl_.trailing = Problem{"trailing characters", peek_pos()};
    }
    return root;
  }

 private:
  // depth_left_ starts at this value and drops on entering each array or object, failing when it
  // reaches zero, so at most 127 containers nest.
  static constexpr int kMaxDepth = 128;

  // Returns one past the current byte, clamped to the text's end. position() turns this into the
  // 1-based column of the byte under the reader: a bad first byte gives offset 1, column 1.
  size_t peek_pos() const { return std::min(i_ + 1, s_.size()); }

  // Adds a node that began at `start` and ends where the parser stands.
  uint32_t add(Node node, size_t start) {
    node.start = start;
    node.end = i_;
    impl_.nodes.push_back(std::move(node));
    return static_cast<uint32_t>(impl_.nodes.size() - 1);
  }

  // Records the problem and returns an error node standing for it.
  uint32_t fail(std::string message, size_t offset) {
    fail_quietly(std::move(message), offset);
    return fail_node();
  }
  // The same for a problem found while reading text that yields no node of its own.
  void fail_quietly(std::string message, size_t offset) {
    // Overwrites any earlier problem. Every caller stops parsing once a problem is recorded, so
    // the problem kept is the first one.
    impl_.error = Problem{std::move(message), offset};
  }
  // An error node for a problem already recorded.
  uint32_t fail_node() {
    Node node;
    node.type = Type::error;
    return add(std::move(node), i_);
  }

  void skip_ws() { i_ = impl_.skip_ws(i_); }

  bool at_digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

  uint32_t parse_value() {
    skip_ws();
    if (i_ == s_.size()) return fail("EOF while parsing a value", peek_pos());
    size_t start = i_;
    char c = s_[i_];
    switch (c) {
      case 'n':
      case 't':
      case 'f': {
        // Each remaining letter is checked as it is consumed, so "nulx" fails with "expected
        // ident" at offset 4, just after the wrong letter.
        std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
        ++i_;
        for (char expected : rest) {
          if (i_ == s_.size()) return fail("EOF while parsing a value", i_);
          if (s_[i_++] != expected) return fail("expected ident", i_);
        }
        Node node;
        node.type = c == 'n' ? Type::null : Type::boolean;
        node.boolean = c == 't';
        return add(std::move(node), start);
      }
      case '"': {
        ++i_;
        std::string str;
        // parse_string has already recorded the problem, so only the error node is added here.
        if (!parse_string(str)) return fail_node();
        Node node;
        node.type = Type::string;
        node.str = std::move(str);
        return add(std::move(node), start);
      }
      case '[':
      case '{':
        if (--depth_left_ == 0) return fail("recursion limit exceeded", peek_pos());
        {
          uint32_t id = c == '[' ? parse_array() : parse_object();
          ++depth_left_;
          return id;
        }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number();
        return fail("expected value", peek_pos());
    }
  }

  uint32_t parse_number() {
    size_t start = i_;
    bool negative = s_[i_] == '-';
    if (negative) ++i_;
    if (i_ == s_.size()) return fail("EOF while parsing a value", i_);
    char first = s_[i_++];
    if (first < '0' || first > '9') return fail("invalid number", i_);
    bool overflow = false;
    uint64_t significand = static_cast<uint64_t>(first - '0');
    // A leading zero may not be followed by another digit, so "01" is rejected while "0.5" and
    // "0e1" are accepted.
    if (first == '0') {
      if (at_digit()) return fail("invalid number", peek_pos());
    } else {
      while (at_digit()) {
        uint64_t digit = static_cast<uint64_t>(s_[i_] - '0');
        // Tests whether significand * 10 + digit stays within the uint64_t maximum without
        // overflowing. With the maximum 18446744073709551615, the significand 1844674407370955161
        // can take digit 5 but not 6. Once the limit is passed, the remaining digits are only
        // skipped and the number is read as a double.
        if (!overflow && significand > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
          overflow = true;
        }
        if (!overflow) significand = significand * 10 + digit;
        ++i_;
      }
    }
    bool is_float = overflow;
    if (i_ < s_.size() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (!at_digit()) {
        if (i_ < s_.size()) return fail("invalid number", peek_pos());
        return fail("EOF while parsing a value", peek_pos());
      }
      while (at_digit()) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ == s_.size()) return fail("EOF while parsing a value", i_);
      // The reader steps over the bad character, so the reported offset lies just past it.
      if (!at_digit()) {
        ++i_;
        return fail("invalid number", i_);
      }
      while (at_digit()) ++i_;
    }
    Node node;
    // Non-negative integers that fit become u64, and negative ones down to -9223372036854775808
    // become i64.
    if (!is_float && !negative) {
      node.type = Type::u64;
      node.u = significand;
    } else if (!is_float && significand != 0 &&
               significand <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
      node.type = Type::i64;
      // Negation is done in unsigned arithmetic and then cast. For "-5", 0 - 5 wraps to 2^64 - 5,
      // which converts to -5, and 2^63 converts to the int64_t minimum.
      node.i = static_cast<int64_t>(0 - significand);
    } else {
      // Also "-0" and integers beyond the 64-bit ranges.
      std::string number(s_.substr(start, i_ - start));
      double value = std::strtod(number.c_str(), nullptr);
      if (std::isinf(value)) return fail("number out of range", i_);
      node.type = Type::f64;
      node.f = value;
    }
    return add(std::move(node), start);
  }

  // Reads the rest of a string whose opening quote was consumed; false after recording a problem.
  bool parse_string(std::string& out) {
    while (true) {
      if (i_ == s_.size()) {
        fail_quietly("EOF while parsing a string", i_);
        return false;
      }
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c == '\\') {
        ++i_;
        if (!parse_escape(out)) return false;
        continue;
      }
      if (c < 0x20) {
        ++i_;
        fail_quietly("control character (\\u0000-\\u001F) found while parsing a string", i_);
        return false;
      }
      out.push_back(static_cast<char>(c));
      ++i_;
    }
  }

  bool parse_escape(std::string& out) {
    if (i_ == s_.size()) {
      fail_quietly("EOF while parsing a string", i_);
      return false;
    }
    char c = s_[i_++];
    switch (c) {
      case '"':
        out.push_back('"');
        return true;
      case '\\':
        out.push_back('\\');
        return true;
      case '/':
        out.push_back('/');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'n':
        out.push_back('\n');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'u':
        return parse_unicode_escape(out);
      default:
        fail_quietly("invalid escape", i_);
        return false;
    }
  }

  std::optional<uint32_t> hex4() {
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      fail_quietly("EOF while parsing a string", i_);
      return std::nullopt;
    }
    uint32_t value = 0;
    // All four characters must be hex digits of either case. from_chars stopping early, as at the
    // g of "12g4", fails, and the offset reported is after all four.
    auto [ptr, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, value, 16);
    i_ += 4;
    if (ec != std::errc() || ptr != s_.data() + i_) {
      fail_quietly("invalid escape", i_);
      return std::nullopt;
    }
    return value;
  }

  bool parse_unicode_escape(std::string& out) {
    auto first = hex4();
    if (!first) return false;
    uint32_t n = *first;
    if (n >= 0xDC00 && n <= 0xDFFF) {
      fail_quietly("lone leading surrogate in hex escape", i_);
      return false;
    }
    if (n < 0xD800 || n > 0xDBFF) {
      append_utf8(out, static_cast<char32_t>(n));
      return true;
    }
    for (char expected : {'\\', 'u'}) {
      if (i_ == s_.size()) {
        fail_quietly("EOF while parsing a string", i_);
        return false;
      }
      if (s_[i_++] != expected) {
        fail_quietly("unexpected end of hex escape", i_);
        return false;
      }
    }
    auto second = hex4();
    if (!second) return false;
    if (*second < 0xDC00 || *second > 0xDFFF) {
      fail_quietly("lone leading surrogate in hex escape", i_);
      return false;
    }
    // This is standard surrogate pairing: D83D then DE00 gives ((0x3D << 10) | 0x200) + 0x10000 =
    // 0x1F600.
    append_utf8(out, static_cast<char32_t>(((n - 0xD800) << 10 | (*second - 0xDC00)) + 0x10000));
    return true;
  }

  uint32_t parse_array() {
    Node node;
    node.type = Type::array;
    size_t start = i_++;
    bool first = true;
    while (true) {
      skip_ws();
      if (i_ == s_.size()) {
        // Each failure pushes an error node among the items, so the partial array still shows
        // where the text broke, and the array node itself is still added.
        node.items.push_back(fail("EOF while parsing a list", peek_pos()));
        break;
      }
      if (s_[i_] == ']') {
        ++i_;
        break;
      }
      if (first) {
        first = false;
      } else if (s_[i_] == ',') {
        ++i_;
        skip_ws();
        // After a comma a value must follow: "[1," hits the end, and "[1,]" is reported as a
        // trailing comma.
        if (i_ == s_.size()) {
          node.items.push_back(fail("EOF while parsing a value", peek_pos()));
          break;
        }
        if (s_[i_] == ']') {
          node.items.push_back(fail("trailing comma", peek_pos()));
          break;
        }
      } else {
        node.items.push_back(fail("expected `,` or `]`", peek_pos()));
        break;
      }
      node.items.push_back(parse_value());
      if (impl_.error) break;
    }
    return add(std::move(node), start);
  }

  uint32_t parse_object() {
    Node node;
    node.type = Type::object;
    size_t start = i_++;
    bool first = true;
    // A problem where a key should begin becomes a keyless member whose value is the error node.
    auto stop = [&](std::string message) {
      Member member;
      member.keyless = true;
      member.value = fail(std::move(message), peek_pos());
      node.members.push_back(std::move(member));
    };
    while (true) {
      skip_ws();
      if (i_ == s_.size()) {
        stop("EOF while parsing an object");
        break;
      }
      if (s_[i_] == '}') {
        ++i_;
        break;
      }
      if (s_[i_] == ',' && !first) {
        ++i_;
        skip_ws();
      } else if (first) {
        first = false;
      } else {
        stop("expected `,` or `}`");
        break;
      }
      if (i_ == s_.size()) {
        stop("EOF while parsing a value");
        break;
      }
      if (s_[i_] != '"') {
        // A '}' right after a comma is reported as a trailing comma, and any other byte that is
        // not a quote as a bad key.
        stop(s_[i_] == '}' ? "trailing comma" : "key must be a string");
        break;
      }
      ++i_;
      Member member;
      // A broken key leaves an empty keyless member pointing at a fresh error node. The problem
      // itself was already recorded inside parse_string.
      if (!parse_string(member.key)) {
        member.keyless = true;
        member.value = fail_node();
        node.members.push_back(std::move(member));
        break;
      }
      member.key_end = i_;
      skip_ws();
      if (i_ == s_.size()) {
        member.value = fail("EOF while parsing an object", peek_pos());
      } else if (s_[i_] != ':') {
        member.value = fail("expected `:`", peek_pos());
      } else {
        ++i_;
        member.value = parse_value();
      }
      node.members.push_back(std::move(member));
      if (impl_.error) break;
    }
    return add(std::move(node), start);
  }

  Impl& impl_;
  std::string_view s_;
  size_t i_ = 0;
  int depth_left_ = kMaxDepth;
};

}  // namespace

// The id parse_root returns is not kept. root() relies on the outermost value being the last node
// added, and parse_value adds at least one node, possibly an error node, in every case.
Impl::Impl(std::string_view text) : text(text) { Parser(*this).parse_root(); }

std::string Impl::position(size_t offset) const {
  std::string_view before = std::string_view(text).substr(0, offset);
  size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t line =
      1 + static_cast<size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return fmt::format(" at line {} column {}", line, offset - line_start);
}

size_t Impl::skip_ws(size_t offset) const {
  // Only these four characters count as white space; other control bytes and Unicode spaces do
  // not.
  while (offset < text.size() && (text[offset] == ' ' || text[offset] == '\n' ||
                                  text[offset] == '\t' || text[offset] == '\r')) {
    ++offset;
  }
  return offset;
}

Result Impl::check_syntax() const {
  // A parse error is checked before trailing characters, and an empty Result means neither was
  // found.
  for (const auto& problem : {error, trailing}) {
    if (problem) return std::unexpected(describe(*problem));
  }
  return {};
}

}  // namespace detail

namespace {

using detail::Node;
using detail::Type;

// A subtree free of syntax problems as a free-form document; a key written twice keeps its last
// value.
nlohmann::json to_json(const detail::Impl& impl, uint32_t id) {
  // This runs only after check_syntax passes, and error nodes exist only alongside a recorded
  // problem, so none are met here. Recursion depth is bounded by the parser's nesting limit.
  const Node& node = impl.nodes[id];
  switch (node.type) {
    case Type::boolean:
      return node.boolean;
    case Type::u64:
      return node.u;
    case Type::i64:
      return node.i;
    case Type::f64:
      return node.f;
    case Type::string:
      return node.str;
    case Type::array: {
      nlohmann::json out = nlohmann::json::array();
      for (uint32_t item : node.items) out.push_back(to_json(impl, item));
      return out;
    }
    case Type::object: {
      nlohmann::json out = nlohmann::json::object();
      for (const detail::Member& member : node.members) {
        out[member.key] = to_json(impl, member.value);
      }
      return out;
    }
    case Type::null:
    case Type::error:
      break;
  }
  return nullptr;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse(std::string_view text) {
  detail::Impl impl(text);
  if (auto ok = impl.check_syntax(); !ok) return std::unexpected(ok.error());
  return to_json(impl, impl.root());
}

}  // namespace tarnwick::platform::json
