#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::platform {

// "YYYY-MM-DDTHH:MM:SS.mmmZ" in UTC.
std::string timestamp_text(std::chrono::system_clock::time_point t);
std::string now_timestamp();

// Milliseconds since the Unix epoch of an RFC 3339 / ISO 8601 date-time text such as
// "2026-01-02T03:04:05.678Z" or "2026-01-02T03:04:05+02:00"; nothing when it is not one.
std::optional<int64_t> parse_timestamp_ms(std::string_view text);

// A monotonic clock reading.
std::chrono::steady_clock::time_point monotonic_now();
// The processor time the calling thread has used; unlike the monotonic clock it does not run on
// while the thread waits for a processor.
std::chrono::nanoseconds thread_cpu_time();
// Whole milliseconds from `start` to `end`, 0 when `end` is earlier.
uint64_t elapsed_ms(std::chrono::steady_clock::time_point start,
                    std::chrono::steady_clock::time_point end);

}  // namespace tarnwick::platform
