/*
 * Checks the text helpers: UTF-8 validation and lossy repair, UTF-16 decoding in either byte order
 * with a flag for replaced input, Unicode-aware trimming, prefixes counted in UTF-16 units or code
 * points, plus hash digests and timestamp formatting and parsing.
 */
#include "core/platform/text.h"

#include <gtest/gtest.h>

#include "core/platform/clock.h"
#include "core/platform/hash.h"

namespace tarnwick::platform {
namespace {

TEST(Utf8, LossyReplacesInvalidSequences) {
  EXPECT_TRUE(is_valid_utf8("héllo 🚀"));
  EXPECT_FALSE(is_valid_utf8("a\xff"));
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));  // encoded surrogate
  // An invalid byte becomes the three-byte encoding of U+FFFD while the bytes around it stay.
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("\xe2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one replacement
}

TEST(Utf16, DecodesBothByteOrdersAndReplacesWhatIsBroken) {
  struct Case {
    std::string bytes;
    Utf16Order order;
    std::string text;
    bool replaced;
  };
  const Case cases[] = {
      {std::string("a\0\xE9\0", 4), Utf16Order::little_endian, "a\xC3\xA9", false},
      {std::string("\0a\0\xE9", 4), Utf16Order::big_endian, "a\xC3\xA9", false},
      {std::string("\x3D\xD8\x00\xDE", 4), Utf16Order::little_endian, "\xF0\x9F\x98\x80",
       false},  // pair
      {std::string("\x3D\xD8"
                   "a\0",
                   4),
       Utf16Order::little_endian,
       "\xEF\xBF\xBD"
       "a",
       true},
      {std::string("\x00\xDE", 2), Utf16Order::little_endian, "\xEF\xBF\xBD", true},
      {std::string("a\0b", 3), Utf16Order::little_endian, "a\xEF\xBF\xBD", true},  // odd byte
  };
  for (const Case& c : cases) {
    // replaced starts as the opposite of the expected value, so a decoder that never writes the
    // flag fails.
    bool replaced = !c.replaced;
    EXPECT_EQ(utf16_to_utf8(c.bytes, c.order, &replaced), c.text);
    EXPECT_EQ(replaced, c.replaced) << c.text;
  }
}

TEST(Trim, UnicodeWhiteSpaceBothEnds) {
  EXPECT_EQ(trim_unicode(" \t x y\r\n"), "x y");
  EXPECT_EQ(trim_unicode("\u00a0\u3000z\u2028"), "z");
  EXPECT_EQ(trim_unicode("   "), "");
}

TEST(Prefix, Utf16UnitsVersusCodePoints) {
  std::string emoji;
  for (int i = 0; i < 3; ++i) emoji += "😀";
  // Each emoji takes two UTF-16 units: five units hold two whole emoji, and the third would need
  // units five and six, so it is left out rather than split.
  EXPECT_EQ(prefix_utf16_units(emoji, 5), "😀😀");
  EXPECT_EQ(prefix_code_points(emoji, 2), "😀😀");
  // A limit beyond the text returns it whole.
  EXPECT_EQ(prefix_utf16_units("abc", 90), "abc");
}

TEST(Hash, KnownDigests) {
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex("abc").substr(0, 16), "ba7816bf8f01cfea");
}

TEST(Clock, TimestampTextAndParse) {
  EXPECT_EQ(timestamp_text(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(parse_timestamp_ms("1970-01-01T00:00:01.500Z"), 1500);
  // 01:00 at offset +01:00 is midnight UTC, so 0 ms.
  EXPECT_EQ(parse_timestamp_ms("1970-01-01T01:00:00+01:00"), 0);
  EXPECT_EQ(parse_timestamp_ms("yesterday"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform
