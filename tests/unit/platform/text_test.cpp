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
  EXPECT_EQ(lossy_utf8("a\xff"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("\xe2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one replacement
}

TEST(Trim, UnicodeWhiteSpaceBothEnds) {
  EXPECT_EQ(trim_unicode(" \t x y\r\n"), "x y");
  EXPECT_EQ(trim_unicode("\u00a0\u3000z\u2028"), "z");
  EXPECT_EQ(trim_unicode("   "), "");
}

TEST(Prefix, Utf16UnitsVersusCodePoints) {
  std::string emoji;
  for (int i = 0; i < 3; ++i) emoji += "😀";
  EXPECT_EQ(prefix_utf16_units(emoji, 5), "😀😀");
  EXPECT_EQ(prefix_code_points(emoji, 2), "😀😀");
  EXPECT_EQ(prefix_utf16_units("abc", 90), "abc");
}

TEST(Hash, KnownDigests) {
  EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha256_hex("abc").substr(0, 16), "ba7816bf8f01cfea");
}

TEST(Clock, TimestampTextAndParse) {
  EXPECT_EQ(timestamp_text(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(parse_timestamp_ms("1970-01-01T00:00:01.500Z"), 1500);
  EXPECT_EQ(parse_timestamp_ms("1970-01-01T01:00:00+01:00"), 0);
  EXPECT_EQ(parse_timestamp_ms("yesterday"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::platform
