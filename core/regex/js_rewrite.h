#pragma once

#include <string>
#include <string_view>

// The passes behind rewrite_js_pattern, exposed for the pattern compiler and its tests.
namespace tarnwick {

// The flags of a rule pattern that change matching; "g", "y" and unknown letters are dropped.
struct JsFlags {
  bool ignore_case = false;  // "i"
  bool multiline = false;    // "m"
  bool dot_all = false;      // "s"
  bool unicode = false;      // "u": class shorthands keep their Unicode meaning
};

JsFlags parse_js_flags(std::string_view flags);

// \uXXXX (and a surrogate pair of them) becomes the braced form \u{X}; braced escapes, escaped
// backslashes and \u with fewer than four hex digits are copied unchanged.
std::string rewrite_unicode_escapes(std::string_view pattern);

// \d \D \w \W \s \S become their ASCII sets, as bracket expressions outside a bracket expression
// and as ranges inside one.
std::string rewrite_class_shorthands(std::string_view pattern);

// The engine's spelling of two escapes: \u{...} becomes \x{...} and \v becomes \x0B.
std::string adapt_escapes_for_engine(std::string_view pattern);

}  // namespace tarnwick
