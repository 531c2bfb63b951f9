#pragma once

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Typed reading of JSON documents with uniform messages and positions.
//
// Why not nlohmann::json directly: users see these messages when a rule pack, baseline, defect log
// or suppressions file is malformed, so each names the problem in fixed words with its line and
// column, and a syntax problem is reported only where reading reaches it, as a streaming reader
// would (an earlier type error wins over a later syntax error). nlohmann::json stops at the first
// syntax error before anything is read and words its errors its own way; `parse` still hands
// free-form documents over as nlohmann::json.
//
// Problems read like a streaming reader reports them, in document order, each followed by
// " at line {} column {}" (1-based line; the column counts the bytes of that line consumed when the
// problem was noticed):
//   "missing field `id`", "duplicate field `id`",
//   "invalid type: integer `3`, expected a string", "invalid value: integer `-1`, expected u32",
//   and syntax errors such as "expected `,` or `}`" or "EOF while parsing a value".
// Unknown object keys are skipped; `null` counts as absent for optional fields.
//
// Typical use:
//
//   Rule rule;
//   auto ok = value.read_object("struct Rule", {
//       json::required("id", rule.id),
//       json::optional("flags", rule.flags),          // std::optional<std::string>
//       json::optional("tags", rule.tags),            // std::vector<std::string>
//       json::required("items", [&](const json::Value& v) { return read_items(v, rule.items); }),
//   });
//
// List the fields in the record's declaration order: when several required fields are missing,
// the first one listed is reported.
namespace tarnwick::platform::json {

using Result = std::expected<void, std::string>;

enum class Kind { null, boolean, number, string, array, object, invalid };

struct Field;

namespace detail {
struct Impl;
}

// A view of one value of a parsed `Document`; valid while the document lives.
class Value {
 public:
  // `invalid` marks the place where the text stopped being JSON; every reading function called
  // on it returns that syntax error.
  Kind kind() const;
  bool is_null() const { return kind() == Kind::null; }

  std::expected<std::string, std::string> as_string() const;
  std::expected<bool, std::string> as_bool() const;
  std::expected<uint32_t, std::string> as_u32() const;
  std::expected<uint64_t, std::string> as_u64() const;
  std::expected<int64_t, std::string> as_i64() const;
  std::expected<double, std::string> as_f64() const;
  std::expected<std::vector<std::string>, std::string> as_string_list() const;

  // Reads an object field by field; `expecting` names the record in type errors ("struct Entry").
  Result read_object(std::string_view expecting, std::initializer_list<Field> fields) const;

  // Calls `each` for every element of an array, in order; the first error stops the walk.
  Result for_each_element(const std::function<Result(const Value&)>& each) const;

  // Calls `each` for every member of an object with free-form keys, in document order. A key
  // written twice is passed twice, so storing into a map keeps the last value.
  Result for_each_entry(const std::function<Result(const std::string&, const Value&)>& each) const;

  // The last member named `key` of an object; nothing for other kinds or when absent.
  std::optional<Value> find(std::string_view key) const;

  // `message` followed by this value's position, for callers' own checks.
  std::string error_here(std::string_view message) const;

  // The same value read like an already-parsed tree: messages carry no position, object members
  // are visited in key order and a key written twice keeps its last value.
  Value detached() const;

 private:
  friend class Document;
  Value(const detail::Impl* impl, uint32_t node, bool positions)
      : impl_(impl), node_(node), positions_(positions) {}
  Value child(uint32_t node) const { return Value(impl_, node, positions_); }
  std::string fail(std::string message, size_t offset) const;
  std::string invalid_type(std::string_view expected) const;
  std::string syntax_error() const;
  // An integer that fits T; `name` is T's name in messages ("u32").
  template <class T>
  std::expected<T, std::string> as_integer(std::string_view name) const;

  const detail::Impl* impl_;
  uint32_t node_;
  bool positions_;
};

// A parsed JSON text. Parsing never fails by itself: a syntax problem is kept at the place where
// it occurs and reported when reading reaches it, as a streaming reader would.
class Document {
 public:
  explicit Document(std::string_view text);
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Value root() const;

  // The first syntax problem of the whole text, including characters after the top-level value.
  Result check_syntax() const;

 private:
  std::unique_ptr<detail::Impl> impl_;
};

// Parses `text` and hands its root to `read`, then checks that only white space follows.
template <class F>
auto read_document(std::string_view text, F&& read)
    -> decltype(std::forward<F>(read)(std::declval<const Value&>())) {
  Document doc(text);
  auto result = std::forward<F>(read)(doc.root());
  if (!result) return result;
  if (auto end = doc.check_syntax(); !end) return std::unexpected(end.error());
  return result;
}

// The whole text as a free-form document, or its first syntax error.
std::expected<nlohmann::json, std::string> parse(std::string_view text);

// One field of an object read by `Value::read_object`.
struct Field {
  std::string_view key;
  bool required = false;
  std::function<Result(const Value&)> read;
};

namespace detail {
// The `Value` accessor that reads each plain target type.
constexpr auto accessor(std::string*) { return &Value::as_string; }
constexpr auto accessor(bool*) { return &Value::as_bool; }
constexpr auto accessor(uint32_t*) { return &Value::as_u32; }
constexpr auto accessor(uint64_t*) { return &Value::as_u64; }
constexpr auto accessor(int64_t*) { return &Value::as_i64; }
constexpr auto accessor(double*) { return &Value::as_f64; }
constexpr auto accessor(std::vector<std::string>*) { return &Value::as_string_list; }
}  // namespace detail

// Typed reads into plain targets; `std::optional<T>` is set only when the value is read.
template <class T>
requires requires(T* target) { detail::accessor(target); }
Result read_value(const Value& v, T& out) {
  auto value = (v.*detail::accessor(&out))();
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}
template <class T>
Result read_value(const Value& v, std::optional<T>& out) {
  T value{};
  if (auto r = read_value(v, value); !r) return r;
  out = std::move(value);
  return {};
}

template <class T>
concept Readable = requires(const Value& v, T& out) {
  { read_value(v, out) } -> std::same_as<Result>;
};

// A field that must be present (a `null` value is a type error).
template <Readable T>
Field required(std::string_view key, T& out) {
  return Field{key, true, [&out](const Value& v) { return read_value(v, out); }};
}
inline Field required(std::string_view key, std::function<Result(const Value&)> read) {
  return Field{key, true, std::move(read)};
}

// A field that may be absent or `null`; the target is left untouched then.
template <Readable T>
Field optional(std::string_view key, T& out) {
  return Field{key, false, [&out](const Value& v) { return read_value(v, out); }};
}
inline Field optional(std::string_view key, std::function<Result(const Value&)> read) {
  return Field{key, false, std::move(read)};
}

}  // namespace tarnwick::platform::json
