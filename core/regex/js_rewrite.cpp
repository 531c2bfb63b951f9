// Rewrites a rule pattern written in the JavaScript dialect into the text PCRE2 compiles.
//
// Three passes, each a left-to-right scan over the previous result:
//   1. code-unit escapes (\uXXXX, surrogate pairs) become braced code points;
//   2. without the "u" flag, the class shorthands \d \D \w \W \s \S become their ASCII sets;
//   3. the spellings PCRE2 reads differently are adjusted: braced \u{...} becomes \x{...}, and \v
//      (a vertical tab in JavaScript, all vertical white space in PCRE2) becomes \x0B.
#include "core/regex/js_rewrite.h"

#include "core/regex/js_pattern.h"
#include "core/regex/pattern_text.h"

#include <fmt/format.h>

#include <optional>

namespace tarnwick {
namespace {

using pattern_text::is_hex;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The code unit of `\uXXXX` starting at `pos`, when the text there has that exact form.
std::optional<unsigned> code_unit_at(std::string_view text, size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (size_t k = pos + 2; k < pos + 6; ++k) {
    if (!is_hex(text[k])) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(hex_value(text[k]));
  }
  return value;
}

// Replacement of a class shorthand letter outside and inside a bracket expression, written so
// that PCRE2 reads exactly the ASCII set JavaScript gives the shorthand without the "u" flag.
struct Shorthand {
  char letter;
  std::string_view outside;
  std::string_view inside;
};

constexpr Shorthand kShorthands[] = {
    {'d', "[0-9]", "0-9"},
    {'D', "[^0-9]", "\\x{0}-/:-\\x{10FFFF}"},
    {'w', "[0-9A-Za-z_]", "0-9A-Za-z_"},
    {'W', "[^0-9A-Za-z_]", "\\x{0}-/:-@\\[-\\^`{-\\x{10FFFF}"},
    {'s', "[\\t\\n\\r\\f\\v ]", " \\t\\n\\r\\f\\v"},
    {'S', "[^\\t\\n\\r\\f\\v ]", "\\x{0}-\\x{8}\\x{E}-\\x{1F}!-\\x{10FFFF}"},
};

const Shorthand* shorthand_for(char letter) {
  for (const auto& s : kShorthands) {
    if (s.letter == letter) return &s;
  }
  return nullptr;
}

}  // namespace

JsFlags parse_js_flags(std::string_view flags) {
  JsFlags out;
  for (char c : flags) {
    switch (c) {
      case 'i':
        out.ignore_case = true;
        break;
      case 'm':
        out.multiline = true;
        break;
      case 's':
        out.dot_all = true;
        break;
      case 'u':
        out.unicode = true;
        break;
      default:
        break;  // "g", "y" and anything else carry no meaning for a line test
    }
  }
  return out;
}

std::string rewrite_unicode_escapes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '\\' || i + 1 >= pattern.size()) {
      out += c;
      ++i;
      continue;
    }
    if (pattern[i + 1] != 'u') {
      // Any other escape, including an escaped backslash, is copied with the character it escapes.
      out += pattern.substr(i, 2);
      i += 2;
      continue;
    }
    if (i + 2 < pattern.size() && pattern[i + 2] == '{') {
      const size_t close = pattern.find('}', i + 3);
      const size_t end = close == std::string_view::npos ? pattern.size() : close + 1;
      out += pattern.substr(i, end - i);
      i = end;
      continue;
    }
    const auto unit = code_unit_at(pattern, i);
    if (!unit) {
      out += '\\';  // fewer than four hex digits: the "u" that follows is copied as it stands
      ++i;
      continue;
    }
    unsigned value = *unit;
    size_t consumed = 6;
    if (value >= 0xD800 && value <= 0xDBFF) {
      const auto low = code_unit_at(pattern, i + 6);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (*low - 0xDC00);
        consumed = 12;
      }
    }
    out += fmt::format("\\u{{{:X}}}", value);
    i += consumed;
  }
  return out;
}

std::string rewrite_class_shorthands(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + pattern.size() / 2);
  bool in_class = false;
  size_t class_body = 0;  // index of the first character after "[" or "[^"
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      if (const Shorthand* s = shorthand_for(pattern[i + 1])) {
        out += in_class ? s->inside : s->outside;
      } else {
        out += pattern.substr(i, 2);
      }
      i += 2;
      continue;
    }
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      ++i;
      if (i < pattern.size() && pattern[i] == '^') {
        out += '^';
        ++i;
      }
      class_body = i;
      continue;
    }
    if (in_class && c == ']' && i != class_body) in_class = false;
    out += c;
    ++i;
  }
  return out;
}

std::string adapt_escapes_for_engine(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 8);
  size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c != '\\' || i + 1 >= pattern.size()) {
      out += c;
      ++i;
      continue;
    }
    const char next = pattern[i + 1];
    if (next == 'v') {
      out += "\\x0B";
    } else if (next == 'u' && i + 2 < pattern.size() && pattern[i + 2] == '{') {
      out += "\\x";
    } else {
      out += pattern.substr(i, 2);
    }
    i += 2;
  }
  return out;
}

std::string rewrite_js_pattern(std::string_view pattern, std::string_view flags) {
  std::string text = rewrite_unicode_escapes(pattern);
  if (!parse_js_flags(flags).unicode) text = rewrite_class_shorthands(text);
  return adapt_escapes_for_engine(text);
}

}  // namespace tarnwick
