#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The pattern with a callout, "(?C1)", before every item that repeats without bound (`*`, `+`,
// `{n,}`), so that a search reads the clock each time it enters such a repeat. The engine counts
// the steps of groups towards its limits, but not a character repeat's scanning and giving back:
// `a*a*[0-9]` over a line of a megabyte of "a" enters the second repeat a million times at the
// first start position alone, each entry scanning the rest of the line, all within one attempt.
//
// `engine_pattern` is the text PCRE2 compiles (see rewrite_js_pattern). The answer is the pattern
// unchanged when it has fewer than two such repeats (one repeat costs at most a pass over the line
// per attempt), and nothing when the walk meets syntax it does not follow; the caller then has
// the engine insert a callout before every item.
std::optional<std::string> with_repeat_callouts(std::string_view engine_pattern);

}  // namespace tarnwick
