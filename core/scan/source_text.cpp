#include "core/scan/source_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/platform/text.h"

namespace tarnwick {

namespace {

// Validates UTF-8 by handing only the runs of non-ASCII bytes to the full check; a multi-byte
// sequence never holds an ASCII byte, so splitting there changes no answer. Source text is
// mostly ASCII, which is skipped eight bytes at a time.
bool valid_utf8(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(p[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && static_cast<unsigned char>(p[end]) >= 0x80) ++end;
    if (!platform::is_valid_utf8(text.substr(i, end - i))) return false;
    i = end;
  }
  return true;
}

bool starts_with_bytes(const std::string& text, unsigned char a, unsigned char b) {
  return text.size() >= 2 && static_cast<unsigned char>(text[0]) == a &&
         static_cast<unsigned char>(text[1]) == b;
}

}  // namespace

SourceKind decode_source(std::string& bytes) {
  // UTF-16 text of ASCII characters is half NUL bytes, so its byte-order mark is looked for first.
  const bool le = starts_with_bytes(bytes, 0xFF, 0xFE);
  if (le || starts_with_bytes(bytes, 0xFE, 0xFF)) {
    bool replaced = false;
    bytes = platform::utf16_to_utf8(
        std::string_view(bytes).substr(2),
        le ? platform::Utf16Order::little_endian : platform::Utf16Order::big_endian, &replaced);
    return replaced ? SourceKind::utf16_replaced : SourceKind::utf16;
  }
  if (std::memchr(bytes.data(), '\0', std::min(bytes.size(), kBinaryProbe)) != nullptr) {
    return SourceKind::binary;
  }
  if (valid_utf8(bytes)) return SourceKind::utf8;
  bytes = platform::lossy_utf8(bytes);
  return SourceKind::utf8_replaced;
}

std::optional<std::string> source_message(std::string_view path, SourceKind kind) {
  switch (kind) {
    case SourceKind::utf8:
    case SourceKind::utf16:
      return std::nullopt;
    case SourceKind::utf8_replaced:
      return fmt::format("{}: not valid UTF-8 — checked with invalid bytes replaced", path);
    case SourceKind::utf16_replaced:
      return fmt::format("{}: not valid UTF-16 — checked with invalid units replaced", path);
    case SourceKind::binary:
      return fmt::format("{}: binary (NUL byte) — not checked", path);
  }
  return std::nullopt;
}

}  // namespace tarnwick
