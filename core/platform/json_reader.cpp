#include "core/platform/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "core/platform/text.h"

namespace tarnwick::platform::json {

namespace detail {

enum class Type : uint8_t { null, boolean, u64, i64, f64, string, array, object, error };

struct Member {
  std::string key;     // empty and `keyless` for a problem where a key should start
  size_t key_end = 0;  // offset after the key's closing quote
  uint32_t value = 0;  // node of the value (an error node when the text broke off)
  bool keyless = false;
};

struct Node {
  Type type = Type::null;
  size_t start = 0;  // offset of the first byte
  size_t end = 0;    // offset after the last byte
  bool boolean = false;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;
  std::string str;
  std::vector<uint32_t> items;
  std::vector<Member> members;
};

struct Problem {
  std::string message;
  size_t offset = 0;  // the reader's position when the problem was noticed
};

struct Impl {
  // Parses `text`; a syntax problem is kept in `error` or `trailing`, never thrown.
  explicit Impl(std::string_view text);

  std::string text;
  std::vector<Node> nodes;
  std::optional<Problem> error;     // where parsing stopped; error nodes refer to it
  std::optional<Problem> trailing;  // something other than white space after the root

  std::string position(size_t offset) const {
    std::string_view before = std::string_view(text).substr(0, offset);
    size_t line_start = before.rfind('\n');
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    size_t line =
        1 + static_cast<size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    return fmt::format(" at line {} column {}", line, offset - line_start);
  }

  // The root is the last node the parser added (children are added before their parents).
  uint32_t root() const { return static_cast<uint32_t>(nodes.size() - 1); }

  Result check_syntax() const {
    for (const auto& problem : {error, trailing}) {
      if (problem) return std::unexpected(problem->message + position(problem->offset));
    }
    return {};
  }
};

namespace {

// A recursive-descent parser that records every value with its byte range and stops at the first
// syntax problem, leaving an error node where the problem sits.
class Parser {
 public:
  explicit Parser(Impl& impl) : impl_(impl), s_(impl.text) {}

  uint32_t parse_root() {
    uint32_t root = parse_value();
    if (!impl_.error) {
      skip_ws();
      if (i_ < s_.size()) impl_.trailing = Problem{"trailing characters", peek_pos()};
    }
    return root;
  }

 private:
  static constexpr int kMaxDepth = 128;

  size_t peek_pos() const { return std::min(i_ + 1, s_.size()); }

  uint32_t add(Node node) {
    impl_.nodes.push_back(std::move(node));
    return static_cast<uint32_t>(impl_.nodes.size() - 1);
  }

  // Records the problem and returns an error node standing for it.
  uint32_t fail(std::string message, size_t offset) {
    impl_.error = Problem{std::move(message), offset};
    Node node;
    node.type = Type::error;
    node.start = node.end = i_;
    return add(std::move(node));
  }
  // The same for a problem found while reading text that yields no node of its own.
  void fail_quietly(std::string message, size_t offset) {
    impl_.error = Problem{std::move(message), offset};
  }

  void skip_ws() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r')) {
      ++i_;
    }
  }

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
        std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
        ++i_;
        for (char expected : rest) {
          if (i_ == s_.size()) return fail("EOF while parsing a value", i_);
          if (s_[i_++] != expected) return fail("expected ident", i_);
        }
        Node node;
        node.type = c == 'n' ? Type::null : Type::boolean;
        node.boolean = c == 't';
        node.start = start;
        node.end = i_;
        return add(std::move(node));
      }
      case '"': {
        ++i_;
        std::string str;
        if (!parse_string(str)) return fail_node();
        Node node;
        node.type = Type::string;
        node.str = std::move(str);
        node.start = start;
        node.end = i_;
        return add(std::move(node));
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

  // An error node for a problem already recorded.
  uint32_t fail_node() {
    Node node;
    node.type = Type::error;
    node.start = node.end = i_;
    return add(std::move(node));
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
    if (first == '0') {
      if (at_digit()) return fail("invalid number", peek_pos());
    } else {
      while (at_digit()) {
        uint64_t digit = static_cast<uint64_t>(s_[i_] - '0');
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
      if (!at_digit()) {
        ++i_;
        return fail("invalid number", i_);
      }
      while (at_digit()) ++i_;
    }
    Node node;
    node.start = start;
    node.end = i_;
    if (!is_float && !negative) {
      node.type = Type::u64;
      node.u = significand;
    } else if (!is_float && significand != 0 &&
               significand <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
      node.type = Type::i64;
      node.i = static_cast<int64_t>(0 - significand);
    } else {
      // Also "-0" and integers beyond the 64-bit ranges.
      std::string number(s_.substr(start, i_ - start));
      double value = std::strtod(number.c_str(), nullptr);
      if (std::isinf(value)) return fail("number out of range", i_);
      node.type = Type::f64;
      node.f = value;
    }
    return add(std::move(node));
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
    append_utf8(out, static_cast<char32_t>(((n - 0xD800) << 10 | (*second - 0xDC00)) + 0x10000));
    return true;
  }

  uint32_t parse_array() {
    Node node;
    node.type = Type::array;
    node.start = i_++;
    bool first = true;
    while (true) {
      skip_ws();
      if (i_ == s_.size()) {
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
    node.end = i_;
    return add(std::move(node));
  }

  uint32_t parse_object() {
    Node node;
    node.type = Type::object;
    node.start = i_++;
    bool first = true;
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
        stop(s_[i_] == '}' ? "trailing comma" : "key must be a string");
        break;
      }
      ++i_;
      Member member;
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
    node.end = i_;
    return add(std::move(node));
  }

  Impl& impl_;
  std::string_view s_;
  size_t i_ = 0;
  int depth_left_ = kMaxDepth;
};

// Shortest round-trip digits laid out as a streaming reader prints floats ("1.5", "1000.0",
// "1e20", "1.5e-7").
std::string format_float(double value) {
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(end - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  int kk = exponent + 1;
  int k = kk - length;
  std::string out = sign;
  if (k >= 0 && kk <= 16) {
    out += digits + std::string(static_cast<size_t>(k), '0') + ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

// A text quoted with escapes for quotes, backslashes and control characters.
std::string debug_quoted(std::string_view text) {
  std::string valid = lossy_utf8(text);
  std::string out = "\"";
  size_t pos = 0;
  while (pos < valid.size()) {
    char32_t c = next_code_point(valid, pos);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

std::string unexpected_text(const Node& node) {
  switch (node.type) {
    case Type::null:
      return "null";
    case Type::boolean:
      return fmt::format("boolean `{}`", node.boolean ? "true" : "false");
    case Type::u64:
      return fmt::format("integer `{}`", node.u);
    case Type::i64:
      return fmt::format("integer `{}`", node.i);
    case Type::f64:
      return fmt::format("floating point `{}`", format_float(node.f));
    case Type::string:
      return "string " + debug_quoted(node.str);
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    case Type::error:
      break;
  }
  return "";
}

}  // namespace

Impl::Impl(std::string_view text) : text(text) { Parser(*this).parse_root(); }

}  // namespace detail

using detail::Node;
using detail::Type;

Document::Document(std::string_view text) : impl_(std::make_unique<detail::Impl>(text)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Value Document::root() const { return Value(impl_.get(), impl_->root(), true); }

Result Document::check_syntax() const { return impl_->check_syntax(); }

namespace {

// A subtree free of syntax problems as a free-form document; a key written twice keeps its last
// value.
nlohmann::json to_json(const detail::Impl& impl, uint32_t id) {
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
      for (const detail::Member& member : node.members)
        out[member.key] = to_json(impl, member.value);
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

namespace {
const Node& node_of(const detail::Impl* impl, uint32_t id) { return impl->nodes[id]; }
}  // namespace

Kind Value::kind() const {
  switch (node_of(impl_, node_).type) {
    case Type::null:
      return Kind::null;
    case Type::boolean:
      return Kind::boolean;
    case Type::u64:
    case Type::i64:
    case Type::f64:
      return Kind::number;
    case Type::string:
      return Kind::string;
    case Type::array:
      return Kind::array;
    case Type::object:
      return Kind::object;
    case Type::error:
      break;
  }
  return Kind::invalid;
}

Value Value::detached() const { return Value(impl_, node_, false); }

std::string Value::fail(std::string message, size_t offset) const {
  if (!positions_) return message;
  return message + impl_->position(offset);
}

std::string Value::error_here(std::string_view message) const {
  const Node& node = node_of(impl_, node_);
  bool container = node.type == Type::array || node.type == Type::object;
  // A streaming reader has consumed a scalar when it judges it, but only peeked at a bracket.
  return fail(std::string(message), container ? node.start : node.end);
}

std::string Value::syntax_error() const {
  return impl_->error->message + impl_->position(impl_->error->offset);
}

std::string Value::invalid_type(std::string_view expected) const {
  const Node& node = node_of(impl_, node_);
  if (node.type == Type::error) return syntax_error();
  return error_here(
      fmt::format("invalid type: {}, expected {}", detail::unexpected_text(node), expected));
}

std::expected<std::string, std::string> Value::as_string() const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::string) return std::unexpected(invalid_type("a string"));
  return node.str;
}

std::expected<bool, std::string> Value::as_bool() const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::boolean) return std::unexpected(invalid_type("a boolean"));
  return node.boolean;
}

namespace {
template <class T>
std::expected<T, std::string> integer(
    const Value& v, const Node& node, std::string_view name,
    const std::function<std::string(std::string_view)>& type_error) {
  auto out_of_range = [&] {
    return std::unexpected(v.error_here(
        fmt::format("invalid value: {}, expected {}", detail::unexpected_text(node), name)));
  };
  if (node.type == Type::u64) {
    if (node.u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
    return static_cast<T>(node.u);
  }
  if (node.type == Type::i64) {
    if constexpr (std::is_unsigned_v<T>) {
      return out_of_range();
    } else {
      return static_cast<T>(node.i);
    }
  }
  return std::unexpected(type_error(name));
}
}  // namespace

std::expected<uint32_t, std::string> Value::as_u32() const {
  return integer<uint32_t>(*this, node_of(impl_, node_), "u32",
                           [this](std::string_view e) { return invalid_type(e); });
}

std::expected<uint64_t, std::string> Value::as_u64() const {
  return integer<uint64_t>(*this, node_of(impl_, node_), "u64",
                           [this](std::string_view e) { return invalid_type(e); });
}

std::expected<int64_t, std::string> Value::as_i64() const {
  return integer<int64_t>(*this, node_of(impl_, node_), "i64",
                          [this](std::string_view e) { return invalid_type(e); });
}

std::expected<double, std::string> Value::as_f64() const {
  const Node& node = node_of(impl_, node_);
  switch (node.type) {
    case Type::u64:
      return static_cast<double>(node.u);
    case Type::i64:
      return static_cast<double>(node.i);
    case Type::f64:
      return node.f;
    default:
      return std::unexpected(invalid_type("f64"));
  }
}

std::expected<std::vector<std::string>, std::string> Value::as_string_list() const {
  std::vector<std::string> out;
  auto ok = for_each_element([&](const Value& item) -> Result {
    auto text = item.as_string();
    if (!text) return std::unexpected(text.error());
    out.push_back(std::move(*text));
    return {};
  });
  if (!ok) return std::unexpected(ok.error());
  return out;
}

Result Value::for_each_element(const std::function<Result(const Value&)>& each) const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::array) return std::unexpected(invalid_type("a sequence"));
  for (uint32_t item : node.items) {
    if (node_of(impl_, item).type == Type::error) return std::unexpected(syntax_error());
    if (auto ok = each(child(item)); !ok) return ok;
  }
  return {};
}

namespace {

// The members to visit: all in document order for a streaming read; for a detached read, one per
// key (the last written) in key order.
std::vector<const detail::Member*> members_to_visit(const Node& node, bool streaming) {
  std::vector<const detail::Member*> out;
  if (streaming) {
    for (const auto& member : node.members) out.push_back(&member);
    return out;
  }
  std::map<std::string_view, const detail::Member*> last;
  for (const auto& member : node.members) last[member.key] = &member;
  for (const auto& [key, member] : last) out.push_back(member);
  return out;
}

// Whether the node's subtree holds the place where the text stopped being JSON. Only the last
// child of a container can, since parsing stops there.
bool holds_error(const detail::Impl* impl, uint32_t id) {
  const Node& node = node_of(impl, id);
  if (node.type == Type::error) return true;
  if (node.type == Type::array && !node.items.empty()) return holds_error(impl, node.items.back());
  if (node.type == Type::object && !node.members.empty()) {
    return holds_error(impl, node.members.back().value);
  }
  return false;
}

}  // namespace

Result Value::for_each_entry(
    const std::function<Result(const std::string&, const Value&)>& each) const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::object) return std::unexpected(invalid_type("a map"));
  for (const detail::Member* member : members_to_visit(node, positions_)) {
    if (member->keyless || node_of(impl_, member->value).type == Type::error) {
      return std::unexpected(syntax_error());
    }
    if (auto ok = each(member->key, child(member->value)); !ok) return ok;
  }
  return {};
}

Result Value::read_object(std::string_view expecting, std::initializer_list<Field> fields) const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::object) return std::unexpected(invalid_type(expecting));
  std::vector<bool> seen(fields.size(), false);
  for (const detail::Member* member : members_to_visit(node, positions_)) {
    if (member->keyless) return std::unexpected(syntax_error());
    auto field = std::find_if(fields.begin(), fields.end(),
                              [&](const Field& f) { return f.key == member->key; });
    if (field == fields.end()) {
      // Unknown keys are skipped, but a streaming reader still reads through their values.
      if (holds_error(impl_, member->value)) return std::unexpected(syntax_error());
      continue;
    }
    size_t index = static_cast<size_t>(field - fields.begin());
    if (seen[index]) {
      size_t at = member->key_end;
      while (at < impl_->text.size() &&
             std::string_view(" \n\t\r").find(impl_->text[at]) != std::string_view::npos) {
        ++at;
      }
      return std::unexpected(fail(fmt::format("duplicate field `{}`", member->key), at));
    }
    seen[index] = true;
    Value value = child(member->value);
    if (value.kind() == Kind::invalid) return std::unexpected(syntax_error());
    if (!field->required && value.is_null()) continue;
    if (auto ok = field->read(value); !ok) return ok;
  }
  size_t index = 0;
  for (const Field& field : fields) {
    if (field.required && !seen[index]) {
      return std::unexpected(fail(fmt::format("missing field `{}`", field.key), node.end));
    }
    ++index;
  }
  return {};
}

std::optional<Value> Value::find(std::string_view key) const {
  const Node& node = node_of(impl_, node_);
  if (node.type != Type::object) return std::nullopt;
  for (auto it = node.members.rbegin(); it != node.members.rend(); ++it) {
    if (!it->keyless && it->key == key) return child(it->value);
  }
  return std::nullopt;
}

}  // namespace tarnwick::platform::json
