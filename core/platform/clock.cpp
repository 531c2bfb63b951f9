/*
 * Converts between system-clock instants and UTC date-time text, and reads the monotonic and
 * per-thread CPU clocks. Parsing walks the text with one position cursor through small digit and
 * character readers, checks the field ranges, and turns the civil date into a day count directly,
 * with no C library date conversion or time zone.
 */
#include "core/platform/clock.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

namespace tarnwick::platform {

std::string timestamp_text(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms_total = duration_cast<milliseconds>(t.time_since_epoch()).count();
  auto secs = ms_total / 1000;
  auto ms = ms_total % 1000;
  // Division truncates toward zero, so instants before the epoch get a negative remainder;
  // borrowing a second keeps ms in 0..999. Example: -1 ms gives secs -1 and ms 999, shown as
  // 1969-12-31T23:59:59.999Z.
  if (ms < 0) {
    ms += 1000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::gmtime_r(&tt, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string now_timestamp() { return timestamp_text(std::chrono::system_clock::now()); }

namespace {

bool read_digits(std::string_view s, size_t& pos, size_t count, int& out) {
  // Reads exactly `count` digits, advancing `pos`; fails on a text that is too short or has a
  // non-digit there.
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    if (pos >= s.size() || !std::isdigit(static_cast<unsigned char>(s[pos]))) return false;
    out = out * 10 + (s[pos] - '0');
    ++pos;
  }
  return true;
}

bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March so the leap day ends a year. Example: 1970-01-01 gives y 1969, era 4,
  // yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::optional<int64_t> parse_timestamp_ms(std::string_view s) {
  size_t pos = 0;
  int year, month, day, hour, minute, second;
  if (!read_digits(s, pos, 4, year) || !expect(s, pos, '-') || !read_digits(s, pos, 2, month) ||
      !expect(s, pos, '-') || !read_digits(s, pos, 2, day)) {
    return std::nullopt;
  }
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
  ++pos;
  if (!read_digits(s, pos, 2, hour) || !expect(s, pos, ':') || !read_digits(s, pos, 2, minute) ||
      !expect(s, pos, ':') || !read_digits(s, pos, 2, second)) {
    return std::nullopt;
  }
  // Only ranges are checked: day 1..31 in any month, and second may be 60.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  int64_t millis = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    // Digits past the third add nothing once scale reaches 0, so ".6789" gives 678: extra
    // precision is truncated.
    int64_t scale = 100;
    size_t digits = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      millis += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
  }
  int64_t offset_min = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!read_digits(s, pos, 2, oh) || !expect(s, pos, ':') || !read_digits(s, pos, 2, om)) {
      return std::nullopt;
    }
    // The offset is subtracted below: 03:04:05+02:00 has offset_min 120 and means 01:04:05 UTC.
    offset_min = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  // Any text after the Z or the offset rejects the whole string.
  if (pos != s.size()) return std::nullopt;
  int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_min * 60;
  return secs * 1000 + millis;
}

std::chrono::steady_clock::time_point monotonic_now() { return std::chrono::steady_clock::now(); }

std::chrono::nanoseconds thread_cpu_time() {
  timespec ts{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

uint64_t elapsed_ms(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point end) {
  // The check keeps the unsigned cast away from a negative count; partial milliseconds are
  // truncated.
  if (end < start) return 0;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
}

}  // namespace tarnwick::platform
