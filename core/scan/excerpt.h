#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The `text` of a regex finding: the line without Unicode white space at either end, cut to its
// first 90 UTF-16 code units (a character beyond the Basic Multilingual Plane counts two and is
// dropped whole when it would cross the limit). No ellipsis.
std::string line_excerpt(std::string_view full_line);

}  // namespace tarnwick
