/*
 * Upper-cases UTF-8 text in full. The text is first repaired with lossy_utf8 and then decoded one
 * code point at a time. A binary search of kExpandingUpper supplies the forms that grow into
 * several characters. Every other code point goes through simple_upper, which maps ASCII itself
 * and hands the rest to towupper_l under a C.UTF-8 locale made once per process.
 */
#include "core/platform/upper_case.h"

#include <locale.h>
#include <algorithm>
#include <array>
#include <cwctype>
#include <utility>

#include "core/platform/text.h"

namespace tarnwick::platform {

namespace {

// The characters whose upper-case form is more than one character (Unicode SpecialCasing, the
// mappings that apply in every language and context), sorted by code point. Every other character
// has a one-to-one mapping, which the C library's UTF-8 locale knows.
constexpr std::array<std::pair<char32_t, std::string_view>, 102> kExpandingUpper = {{
    {0x00DF, "SS"},
    {0x0149, "\u02BCN"},
    {0x01F0, "J\u030C"},
    {0x0390, "\u0399\u0308\u0301"},
    {0x03B0, "\u03A5\u0308\u0301"},
    {0x0587, "\u0535\u0552"},
    {0x1E96, "H\u0331"},
    {0x1E97, "T\u0308"},
    {0x1E98, "W\u030A"},
    {0x1E99, "Y\u030A"},
    {0x1E9A, "A\u02BE"},
    {0x1F50, "\u03A5\u0313"},
    {0x1F52, "\u03A5\u0313\u0300"},
    {0x1F54, "\u03A5\u0313\u0301"},
    {0x1F56, "\u03A5\u0313\u0342"},
    {0x1F80, "\u1F08\u0399"},
    {0x1F81, "\u1F09\u0399"},
    {0x1F82, "\u1F0A\u0399"},
    {0x1F83, "\u1F0B\u0399"},
    {0x1F84, "\u1F0C\u0399"},
    {0x1F85, "\u1F0D\u0399"},
    {0x1F86, "\u1F0E\u0399"},
    {0x1F87, "\u1F0F\u0399"},
    {0x1F88, "\u1F08\u0399"},
    {0x1F89, "\u1F09\u0399"},
    {0x1F8A, "\u1F0A\u0399"},
    {0x1F8B, "\u1F0B\u0399"},
    {0x1F8C, "\u1F0C\u0399"},
    {0x1F8D, "\u1F0D\u0399"},
    {0x1F8E, "\u1F0E\u0399"},
    {0x1F8F, "\u1F0F\u0399"},
    {0x1F90, "\u1F28\u0399"},
    {0x1F91, "\u1F29\u0399"},
    {0x1F92, "\u1F2A\u0399"},
    {0x1F93, "\u1F2B\u0399"},
    {0x1F94, "\u1F2C\u0399"},
    {0x1F95, "\u1F2D\u0399"},
    {0x1F96, "\u1F2E\u0399"},
    {0x1F97, "\u1F2F\u0399"},
    {0x1F98, "\u1F28\u0399"},
    {0x1F99, "\u1F29\u0399"},
    {0x1F9A, "\u1F2A\u0399"},
    {0x1F9B, "\u1F2B\u0399"},
    {0x1F9C, "\u1F2C\u0399"},
    {0x1F9D, "\u1F2D\u0399"},
    {0x1F9E, "\u1F2E\u0399"},
    {0x1F9F, "\u1F2F\u0399"},
    {0x1FA0, "\u1F68\u0399"},
    {0x1FA1, "\u1F69\u0399"},
    {0x1FA2, "\u1F6A\u0399"},
    {0x1FA3, "\u1F6B\u0399"},
    {0x1FA4, "\u1F6C\u0399"},
    {0x1FA5, "\u1F6D\u0399"},
    {0x1FA6, "\u1F6E\u0399"},
    {0x1FA7, "\u1F6F\u0399"},
    {0x1FA8, "\u1F68\u0399"},
    {0x1FA9, "\u1F69\u0399"},
    {0x1FAA, "\u1F6A\u0399"},
    {0x1FAB, "\u1F6B\u0399"},
    {0x1FAC, "\u1F6C\u0399"},
    {0x1FAD, "\u1F6D\u0399"},
    {0x1FAE, "\u1F6E\u0399"},
    {0x1FAF, "\u1F6F\u0399"},
    {0x1FB2, "\u1FBA\u0399"},
    {0x1FB3, "\u0391\u0399"},
    {0x1FB4, "\u0386\u0399"},
    {0x1FB6, "\u0391\u0342"},
    {0x1FB7, "\u0391\u0342\u0399"},
    {0x1FBC, "\u0391\u0399"},
    {0x1FC2, "\u1FCA\u0399"},
    {0x1FC3, "\u0397\u0399"},
    {0x1FC4, "\u0389\u0399"},
    {0x1FC6, "\u0397\u0342"},
    {0x1FC7, "\u0397\u0342\u0399"},
    {0x1FCC, "\u0397\u0399"},
    {0x1FD2, "\u0399\u0308\u0300"},
    {0x1FD3, "\u0399\u0308\u0301"},
    {0x1FD6, "\u0399\u0342"},
    {0x1FD7, "\u0399\u0308\u0342"},
    {0x1FE2, "\u03A5\u0308\u0300"},
    {0x1FE3, "\u03A5\u0308\u0301"},
    {0x1FE4, "\u03A1\u0313"},
    {0x1FE6, "\u03A5\u0342"},
    {0x1FE7, "\u03A5\u0308\u0342"},
    {0x1FF2, "\u1FFA\u0399"},
    {0x1FF3, "\u03A9\u0399"},
    {0x1FF4, "\u038F\u0399"},
    {0x1FF6, "\u03A9\u0342"},
    {0x1FF7, "\u03A9\u0342\u0399"},
    {0x1FFC, "\u03A9\u0399"},
    {0xFB00, "FF"},
    {0xFB01, "FI"},
    {0xFB02, "FL"},
    {0xFB03, "FFI"},
    {0xFB04, "FFL"},
    {0xFB05, "ST"},
    {0xFB06, "ST"},
    {0xFB13, "\u0544\u0546"},
    {0xFB14, "\u0544\u0535"},
    {0xFB15, "\u0544\u053B"},
    {0xFB16, "\u054E\u0546"},
    {0xFB17, "\u0544\u053D"},
}};
// lower_bound in unicode_upper relies on this order, so an entry added out of place fails the
// build instead of being missed by the search.
static_assert(std::ranges::is_sorted(kExpandingUpper, {}, [](const auto& e) { return e.first; }));

char32_t simple_upper(char32_t c) {
  // ASCII is mapped here without the locale.
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  // Created on the first non-ASCII character. Function-local static initialisation runs once even
  // with several threads, and the locale is kept for the rest of the process.
  static const locale_t utf8 =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  // Without a C.UTF-8 locale, non-ASCII characters come back unchanged, so only ASCII letters and
  // the table's entries are upper-cased.
  if (utf8 == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}

}  // namespace

std::string unicode_upper(std::string_view text) {
  // next_code_point does no checking, so invalid bytes are turned into U+FFFD before decoding.
  std::string valid = lossy_utf8(text);
  std::string out;
  out.reserve(valid.size());
  size_t pos = 0;
  while (pos < valid.size()) {
    char32_t c = next_code_point(valid, pos);
    // Binary search over the sorted table. lower_bound gives the first entry not below `c`, so the
    // entry must still be compared for equality.
    auto special =
        std::lower_bound(kExpandingUpper.begin(), kExpandingUpper.end(), c,
                         [](const auto& entry, char32_t key) { return entry.first < key; });
    if (special != kExpandingUpper.end() && special->first == c) {
      // The replacement texts are already UTF-8 and are appended as they are. Example: U+00DF
      // gives "SS", while U+00E9 is not in the table and goes through simple_upper.
      out += special->second;
    } else {
      append_utf8(out, simple_upper(c));
    }
  }
  return out;
}

}  // namespace tarnwick::platform
