#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Texts of which every match of a PCRE2 pattern contains at least one, found from the pattern's
// syntax: a line holding none of them cannot match, so it need not be handed to the engine.
//
// `engine_pattern` is the text PCRE2 compiles (see rewrite_js_pattern). The answer is empty when
// nothing can be proven (an optional or unbounded part everywhere, an empty alternative, or a
// construct the analysis does not follow, such as inline options, verbs or \Q...\E). With
// `ignore_case` the texts are in ASCII lower case, are to be compared ASCII-case-insensitively,
// and leave out every character whose case partners are not all ASCII (non-ASCII characters, and
// "k" and "s", which fold with U+212A and U+017F).
std::vector<std::string> required_literals(std::string_view engine_pattern, bool ignore_case);

}  // namespace tarnwick
