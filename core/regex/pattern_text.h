#pragma once

#include <cstddef>

// Character tests shared by the readers of PCRE2 pattern text (the required-literal analysis, the
// widening for the linear-time screen, the placing of callouts, the JavaScript-dialect rewrite).
namespace tarnwick::pattern_text {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alnum(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the UTF-8 sequence a lead byte starts.
inline size_t utf8_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  return 4;
}

// The delimiter closing a group name or reference opened by `open` ("<name>", "'name'",
// "{name}"); '\0' for any other character.
inline char closing_delimiter(char open) {
  switch (open) {
    case '<':
      return '>';
    case '\'':
      return '\'';
    case '{':
      return '}';
    default:
      return '\0';
  }
}

}  // namespace tarnwick::pattern_text
