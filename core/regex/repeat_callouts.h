#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

constexpr uint32_t kRepeatCallout = 1;
constexpr uint32_t kAttemptCallout = 2;

// The pattern with a callout before every item that repeats without bound (`*`, `+`, `{n,}`),
// number kRepeatCallout, so that a search reads the clock each time it enters such a repeat: the
// engine counts the steps of groups towards its limit of one attempt, but not a character
// repeat's scanning and giving back, and `a*a*[0-9]` over a megabyte of "a" enters the second
// repeat a million times at the first start position alone, each entry scanning the rest of the
// line. Every attempt that does more than a pass over the line enters an unbounded repeat,
// except where the pattern has repeated groups or several "{n,m}" repeats, whose choices alone
// can cost up to the engine's limit per attempt; such a pattern also gets a callout at its start,
// kAttemptCallout, unless `anchored` (tried at one position only) or a repeated item is there.
// Cheap attempts followed by costly ones thus cannot run on unseen after windows grew large.
//
// `engine_pattern` is the text PCRE2 compiles (see rewrite_js_pattern). The answer is nothing when
// the walk meets syntax it does not follow; the caller then has the engine insert a callout
// before every item.
std::optional<std::string> with_repeat_callouts(std::string_view engine_pattern, bool anchored);

}  // namespace tarnwick
