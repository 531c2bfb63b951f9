#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text helpers.
namespace tarnwick::platform {

bool is_valid_utf8(std::string_view bytes);

// Replaces every invalid sequence by U+FFFD (one replacement per maximal invalid subpart).
std::string lossy_utf8(std::string_view bytes);

enum class Utf16Order { little_endian, big_endian };

// UTF-16 bytes (no byte-order mark) as UTF-8. An unpaired surrogate and a final odd byte each
// become U+FFFD; `replaced` (when given) is set when that happened.
std::string utf16_to_utf8(std::string_view bytes, Utf16Order order, bool* replaced = nullptr);

// Decodes the code point starting at `pos` of valid UTF-8 text and advances `pos` past it.
char32_t next_code_point(std::string_view text, size_t& pos);

// True for the characters with the Unicode White_Space property.
bool is_unicode_space(char32_t c);

// `text` without Unicode white space at both ends (valid UTF-8 expected).
std::string_view trim_unicode(std::string_view text);

// `text` without ASCII white space (blank, tab, CR, LF, FF, VT) at both ends.
std::string_view trim_ascii(std::string_view text);

// The lines of `text`, split at each line feed; text ending in a line feed ends with an empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// The longest prefix of `text` counting at most `max_units` UTF-16 code units.
std::string_view prefix_utf16_units(std::string_view text, size_t max_units);

// The longest prefix of `text` holding at most `max_chars` code points.
std::string_view prefix_code_points(std::string_view text, size_t max_chars);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace tarnwick::platform
