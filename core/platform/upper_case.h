#pragma once

#include <string>
#include <string_view>

namespace tarnwick::platform {

// Full Unicode upper-casing: every character takes its upper-case form, including the ones that
// grow into several characters ("ß" becomes "SS", "ﬁ" becomes "FI"). Invalid UTF-8 is replaced
// by U+FFFD first.
std::string unicode_upper(std::string_view text);

}  // namespace tarnwick::platform
