/*
 * Implements `Document` and `Value` over the node tree that `detail::Impl` builds from the text.
 * Each `Value` is just an `Impl` pointer, a node index and a flag that says whether messages carry
 * positions. Every reader looks up its node, checks the node's type and either returns the content
 * or builds a message in fixed words. A syntax problem is stored as an error node or a keyless
 * member, and the readers turn it into `Impl`'s description of the stored error only when they
 * reach it. `format_float` and `debug_quoted` render the offending value inside "invalid type" and
 * "invalid value" messages.
 */
#include "core/platform/json_reader.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "core/platform/json_parse.h"
#include "core/platform/text.h"

namespace tarnwick::platform::json {

using detail::Node;
using detail::Type;

namespace {

// Shortest round-trip digits laid out as a streaming reader prints floats ("1.5", "1000.0",
// "1e20", "1.5e-7").
std::string format_float(double value) {
  // Zero is handled apart so that its sign survives: -0.0 prints "-0.0".
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  // Scientific form with no precision gives the shortest round-trip digits, e.g. 1.5 gives
  // "1.5e+00" and 1000.0 gives "1e+03".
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
  // `atoi` accepts the signed exponent as written, e.g. "+03" or "-07".
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  // `kk` is where the decimal point falls, counted from the first digit, and `k` is how many zeros
  // must follow the digits. For 1000.0: digits "1", exponent 3, kk 4, k 3, giving "1000.0". For
  // 1.5: digits "15", kk 1, k -1, which takes the next branch and gives "1.5".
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

// Names a node's kind and value for type and value messages, e.g. "integer `3`" or "string \"a\"".
// Error nodes give "" because `invalid_type` reports them as syntax errors before this is reached.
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

// `Impl` parses the whole text here. Values hold its raw pointer, and moving the `unique_ptr`
// keeps that address, so Values stay usable after the `Document` is moved but not after it is
// destroyed.
Document::Document(std::string_view text) : impl_(std::make_unique<detail::Impl>(text)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// The root reads as a streaming reader would: messages carry positions and members are visited in
// document order.
Value Document::root() const { return Value(impl_.get(), impl_->root(), true); }

Result Document::check_syntax() const { return impl_->check_syntax(); }

namespace {
// Values name nodes by their index into `impl->nodes`.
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
  // Detached values return the bare message and add no position.
  if (!positions_) return message;
  return message + impl_->position(offset);
}

std::string Value::error_here(std::string_view message) const {
  const Node& node = node_of(impl_, node_);
  bool container = node.type == Type::array || node.type == Type::object;
  // A streaming reader has consumed a scalar when it judges it, but only peeked at a bracket.
  return fail(std::string(message), container ? node.start : node.end);
}

// Describes the one stored syntax error, whichever node this `Value` stands for.
std::string Value::syntax_error() const { return impl_->describe(*impl_->error); }

std::string Value::invalid_type(std::string_view expected) const {
  const Node& node = node_of(impl_, node_);
  // An error node reports the syntax error, so a value that is not JSON is never named as having a
  // wrong type.
  if (node.type == Type::error) return syntax_error();
  return error_here(fmt::format("invalid type: {}, expected {}", unexpected_text(node), expected));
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

template <class T>
std::expected<T, std::string> Value::as_integer(std::string_view name) const {
  const Node& node = node_of(impl_, node_);
  auto out_of_range = [&] {
    return std::unexpected(
        error_here(fmt::format("invalid value: {}, expected {}", unexpected_text(node), name)));
  };
  if (node.type == Type::u64) {
    // A u64 above T's maximum is an invalid value, not an invalid type. For example, 4294967296
    // read as u32 gives "invalid value: integer `4294967296`, expected u32".
    if (node.u > static_cast<uint64_t>(std::numeric_limits<T>::max())) return out_of_range();
    return static_cast<T>(node.u);
  }
  if (node.type == Type::i64) {
    // For an unsigned T every i64 node is rejected, as with "integer `-1`, expected u32".
    if constexpr (std::is_unsigned_v<T>) {
      return out_of_range();
    } else {
      return static_cast<T>(node.i);
    }
  }
  // Floats and non-numbers are type errors, e.g. "invalid type: floating point `1.5`, expected
  // u32".
  return std::unexpected(invalid_type(name));
}

std::expected<uint32_t, std::string> Value::as_u32() const { return as_integer<uint32_t>("u32"); }

std::expected<uint64_t, std::string> Value::as_u64() const { return as_integer<uint64_t>("u64"); }

std::expected<int64_t, std::string> Value::as_i64() const { return as_integer<int64_t>("i64"); }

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
  // Each element must be a string. The first element that is not one stops the walk with its own
  // message, and the elements before it are kept only in the discarded vector.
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
    // An error element stops the walk before `each` sees it. Earlier elements have already been
    // handled, matching streaming order.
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
  // Keys are views into the members; a later member with the same key overwrites an earlier one,
  // and the map yields keys in byte order.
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
  // `positions_` selects the order: document order with duplicates for streaming reads, one member
  // per key in key order for detached ones.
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
  // `seen` marks each listed field, by its index in `fields`, once it has been met.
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
    // In streaming order the second occurrence of a key is the one reported. Its position is just
    // past the key and any white space after it. Detached reads never get here, since each key is
    // visited once.
    if (seen[index]) {
      return std::unexpected(
          fail(fmt::format("duplicate field `{}`", member->key), impl_->skip_ws(member->key_end)));
    }
    seen[index] = true;
    Value value = child(member->value);
    if (value.kind() == Kind::invalid) return std::unexpected(syntax_error());
    // A null optional field counts as seen but is not read, so writing it again is still a
    // duplicate. A null required field goes to `read` and becomes a type error there.
    if (!field->required && value.is_null()) continue;
    if (auto ok = field->read(value); !ok) return ok;
  }
  // Missing fields are checked only after every member has been read, in the order of `fields`,
  // and are positioned at the object's end.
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
  // The search runs backwards so that the last member with the key wins. Keyless members are
  // skipped.
  for (auto it = node.members.rbegin(); it != node.members.rend(); ++it) {
    if (!it->keyless && it->key == key) return child(it->value);
  }
  return std::nullopt;
}

}  // namespace tarnwick::platform::json
