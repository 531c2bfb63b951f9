#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/output.h"

namespace tarnwick {

// Progress lines show an operator where a run spends its time. They are written to standard error
// only while TARNWICK_STAGE_DIAGNOSTICS is set (to anything, even ""), looked up at every line, and
// each line goes out in one write so lines from worker threads stay whole.
enum class StageEvent { start, end };

// "TARNWICK_PROGRESS stage={} event={}[ elapsed_ms={}]" without the line feed.
std::string progress_line(std::string_view stage, StageEvent event,
                          std::optional<uint64_t> elapsed_ms);

bool progress_enabled();

// Writes one progress line (with its line feed) to `out` when progress lines are enabled.
void emit_progress(std::string_view stage, StageEvent event,
                   std::optional<uint64_t> elapsed_ms = std::nullopt);
void emit_progress(const platform::Writer& out, std::string_view stage, StageEvent event,
                   std::optional<uint64_t> elapsed_ms = std::nullopt);

// A stage being timed: `begin` emits its start line, `finish` its end line with the elapsed
// milliseconds of a monotonic clock.
class StageTimer {
 public:
  static StageTimer begin(std::string_view stage);
  void finish() const;

 private:
  StageTimer(std::string_view stage, std::chrono::steady_clock::time_point started)
      : stage_(stage), started_(started) {}
  std::string stage_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace tarnwick
