/*
 * UTF-8 checking, repair and slicing, plus conversion from UTF-16. valid_sequence is the one
 * strict decoder, and both is_valid_utf8 and lossy_utf8 walk the text with it. next_code_point
 * decodes without checking and expects valid input; the trimming and prefix functions are built on
 * it. append_utf8 is the encoder the converters share.
 */
#include "core/platform/text.h"

#include <algorithm>

namespace tarnwick::platform {

namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there are not one; `bad` is then
// the length of the maximal invalid subpart to replace.
size_t valid_sequence(std::string_view s, size_t pos, size_t& bad) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  // When the lead byte itself is rejected (a continuation byte, C0, C1, F5 or above), just that
  // one byte is replaced.
  bad = 1;
  if (b0 < 0x80) return 1;
  size_t need;
  // Only the second byte gets a narrower range. After E0 or F0 it must be at least A0 or 90, so no
  // overlong form passes. ED stops at 9F to shut out surrogates, and F4 stops at 8F so nothing
  // lies above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < need; ++k) {
    // A sequence cut off by the end of the text counts its bytes so far as one invalid part: E2 82
    // at the end gives bad = 2.
    if (pos + k >= s.size()) {
      bad = k;
      return 0;
    }
    unsigned char b = byte(pos + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // Example: for E2 82 41 the third byte fails with bad = 2, so lossy_utf8 emits one U+FFFD for
    // E2 82 and then keeps the A.
    if (b < l || b > h) {
      bad = k;
      return 0;
    }
  }
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    // ASCII bytes skip the call.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t bad;
    size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad;
    size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      // The UTF-8 encoding of U+FFFD. Skipping `bad` bytes, which is at least one, guarantees
      // progress.
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string utf16_to_utf8(std::string_view bytes, Utf16Order order, bool* replaced) {
  std::string out;
  out.reserve(bytes.size());
  bool bad = false;
  // `units` leaves out a final odd byte, which becomes one U+FFFD after the loop.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) -> char32_t {
    auto lo =
        static_cast<unsigned char>(bytes[2 * k + (order == Utf16Order::little_endian ? 0 : 1)]);
    auto hi =
        static_cast<unsigned char>(bytes[2 * k + (order == Utf16Order::little_endian ? 1 : 0)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  for (size_t k = 0; k < units; ++k) {
    char32_t c = unit(k);
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      // Example: D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
      bad = true;
    }
    append_utf8(out, c);
  }
  if (bytes.size() % 2 != 0) {
    append_utf8(out, 0xFFFD);
    bad = true;
  }
  if (replaced != nullptr) *replaced = bad;
  return out;
}

char32_t next_code_point(std::string_view text, size_t& pos) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = b(pos);
  char32_t c;
  size_t n;
  if (b0 < 0x80) {
    c = b0;
    n = 1;
  } else if (b0 < 0xE0) {
    c = b0 & 0x1F;
    n = 2;
  } else if (b0 < 0xF0) {
    c = b0 & 0x0F;
    n = 3;
  } else {
    c = b0 & 0x07;
    n = 4;
  }
  // The loop stops at the end of the text, but `pos` still moves the full length, so it can pass
  // text.size() when the last sequence is cut short.
  for (size_t k = 1; k < n && pos + k < text.size(); ++k) c = (c << 6) | (b(pos + k) & 0x3F);
  pos += n;
  return c;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_ascii(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n\f\v");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The <= lets the position just past a final line feed yield one more, empty line. Empty text
  // gives one empty line, and "a" followed by a line feed gives "a" and "".
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view trim_unicode(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t p = start;
    if (!is_unicode_space(next_code_point(text, p))) break;
    start = p;
  }
  size_t end = text.size();
  while (end > start) {
    size_t back = end - 1;
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
    size_t p = back;
    if (!is_unicode_space(next_code_point(text, p))) break;
    end = back;
  }
  return text.substr(start, end - start);
}

std::string_view prefix_utf16_units(std::string_view text, size_t max_units) {
  size_t units = 0, pos = 0;
  while (pos < text.size()) {
    size_t p = pos;
    char32_t c = next_code_point(text, p);
    // Code points above U+FFFF take a surrogate pair. Example: with max_units = 3, the text a,
    // U+1F600, b counts 1, 3, then 4, so the prefix stops before b.
    size_t w = c > 0xFFFF ? 2 : 1;
    if (units + w > max_units) break;
    units += w;
    pos = p;
  }
  return text.substr(0, pos);
}

std::string_view prefix_code_points(std::string_view text, size_t max_chars) {
  size_t count = 0, pos = 0;
  while (pos < text.size() && count < max_chars) {
    next_code_point(text, pos);
    ++count;
  }
  // The clamp covers a cut-short final sequence that left `pos` past the end.
  return text.substr(0, std::min(pos, text.size()));
}

void append_utf8(std::string& out, char32_t c) {
  // One byte below 0x80, two below 0x800, three below 0x10000, otherwise four; the lead byte
  // carries the length marker.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace tarnwick::platform
