#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

constexpr uint32_t kRepeatCallout = 1;
constexpr uint32_t kAttemptCallout = 2;

// The pattern with a callout before every item that repeats without bound (`*`, `+`, `{n,}`),
// number kRepeatCallout, and one at its start, kAttemptCallout (unless a repeated item is there),
// so that a search can read the clock each time it enters such a repeat and as it starts each
// attempt. The engine counts the steps of groups towards its limit of one
// attempt, but not a character repeat's scanning and giving back: `a*a*[0-9]` over a megabyte of
// "a" enters the second repeat a million times at the first start position alone, each entry
// scanning the rest of the line. And a window of start positions that follows cheap ones may hold
// positions that each cost up to that limit (`(a|)*$` over a line of "b" and then "a").
//
// `engine_pattern` is the text PCRE2 compiles (see rewrite_js_pattern). The answer is nothing when
// the walk meets syntax it does not follow; the caller then has the engine insert a callout
// before every item.
std::optional<std::string> with_repeat_callouts(std::string_view engine_pattern);

}  // namespace tarnwick
