/*
 * Formats "TARNWICK_PROGRESS" stage lines and writes them to standard error, or to a given writer,
 * when the diagnostics variable is present. StageTimer::begin emits a start line and reads a
 * monotonic clock; finish emits an end line carrying the milliseconds elapsed since then.
 */
#include "core/scan/progress.h"

#include <fmt/format.h>

#include "core/platform/clock.h"
#include "core/platform/files.h"

namespace tarnwick {

namespace {
// File descriptor of standard error.
constexpr int kStandardError = 2;
}  // namespace

std::string progress_line(std::string_view stage, StageEvent event,
                          std::optional<uint64_t> elapsed_ms) {
  std::string_view name = event == StageEvent::start ? "start" : "end";
  if (elapsed_ms) {
    return fmt::format("TARNWICK_PROGRESS stage={} event={} elapsed_ms={}", stage, name,
                       *elapsed_ms);
  }
  return fmt::format("TARNWICK_PROGRESS stage={} event={}", stage, name);
}

bool progress_enabled() { return platform::get_env("TARNWICK_STAGE_DIAGNOSTICS").has_value(); }

void emit_progress(const platform::Writer& out, std::string_view stage, StageEvent event,
                   std::optional<uint64_t> elapsed_ms) {
  if (!progress_enabled()) return;
  out.write_line(progress_line(stage, event, elapsed_ms));
}

void emit_progress(std::string_view stage, StageEvent event, std::optional<uint64_t> elapsed_ms) {
  emit_progress(platform::Writer::to_fd(kStandardError), stage, event, elapsed_ms);
}

// The start line is written before the clock is read, so writing it is not counted in the elapsed
// time.
StageTimer StageTimer::begin(std::string_view stage) {
  emit_progress(stage, StageEvent::start);
  return StageTimer(stage, platform::monotonic_now());
}

// Every call emits another end line, measured from the same start.
void StageTimer::finish() const {
  emit_progress(stage_, StageEvent::end, platform::elapsed_ms(started_, platform::monotonic_now()));
}

}  // namespace tarnwick
