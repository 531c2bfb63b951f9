#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/json_reader.h"

// The parser behind json_reader.h, private to core/platform: it records every value of a JSON text
// with its byte range in one node array and keeps the first syntax problem where it occurs.

namespace tarnwick::platform::json::detail {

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

  // " at line {} column {}" for a byte offset into the text.
  std::string position(size_t offset) const;
  // The problem's message followed by its position.
  std::string describe(const Problem& problem) const {
    return problem.message + position(problem.offset);
  }

  // The first offset from `offset` on that is not white space.
  size_t skip_ws(size_t offset) const;

  // The root is the last node the parser added (children are added before their parents).
  uint32_t root() const { return static_cast<uint32_t>(nodes.size() - 1); }

  // The first syntax problem of the whole text, including characters after the root.
  Result check_syntax() const;
};

}  // namespace tarnwick::platform::json::detail
