#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// What a file's bytes turned out to be when made into text for the rules.
enum class SourceKind : uint8_t {
  utf8,            // valid UTF-8 (a UTF-8 byte-order mark stays in the text)
  utf16,           // decoded from UTF-16 after a byte-order mark
  utf8_replaced,   // invalid UTF-8 sequences replaced by U+FFFD
  utf16_replaced,  // UTF-16 with unpaired surrogates or an odd final byte, replaced by U+FFFD
  binary,          // a NUL byte in the first 8 KiB: not text, not checked
};

// How many leading bytes are searched for a NUL byte.
inline constexpr size_t kBinaryProbe = 8192;

// Makes `bytes` (a file's content) into the UTF-8 text the rules see, in place, and says what
// they were. Valid UTF-8, the usual case, is left untouched. For `binary` the text is unspecified.
SourceKind decode_source(std::string& bytes);

// The warning for a file that was checked in a changed form or not at all; nothing for plain
// UTF-8 and well-formed UTF-16.
std::optional<std::string> source_message(std::string_view path, SourceKind kind);

}  // namespace tarnwick
