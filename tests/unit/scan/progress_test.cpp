/*
 * Tests progress reporting. progress_line formats one stage event; emit_progress writes that line
 * and a line feed only while TARNWICK_STAGE_DIAGNOSTICS is set; StageTimer writes the start and
 * end events to standard error, the end one carrying the elapsed milliseconds. EnvGuard sets the
 * variable, or unsets it when given nullptr.
 */
#include "core/scan/progress.h"

#include <gtest/gtest.h>

#include "tests/unit/scan/temp_project.h"

namespace tarnwick {
namespace {

using testing::EnvGuard;

TEST(Progress, LineFormat) {
  // A start event has no elapsed time, so nullopt leaves the field out; an end event's zero is
  // still printed.
  EXPECT_EQ(progress_line("discovery", StageEvent::start, std::nullopt),
            "TARNWICK_PROGRESS stage=discovery event=start");
  EXPECT_EQ(progress_line("regex", StageEvent::end, 0),
            "TARNWICK_PROGRESS stage=regex event=end elapsed_ms=0");
  EXPECT_EQ(progress_line("tsc", StageEvent::end, 1234),
            "TARNWICK_PROGRESS stage=tsc event=end elapsed_ms=1234");
}

TEST(Progress, WrittenOnlyWhileTheVariableIsSetToAnything) {
  // Even "" and "0" turn the output on: only whether the variable is set counts, not its value.
  for (const char* value : {"", "0", "1", "no"}) {
    EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", value);
    std::string out;
    emit_progress(platform::Writer::to_buffer(out), "ast", StageEvent::start);
    EXPECT_EQ(out, "TARNWICK_PROGRESS stage=ast event=start\n") << "value '" << value << "'";
  }
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", nullptr);
  std::string out;
  emit_progress(platform::Writer::to_buffer(out), "ast", StageEvent::start);
  // With the variable unset nothing is written, not even the line feed.
  EXPECT_EQ(out, "");
}

TEST(Progress, TimerWritesStartAndEndWithElapsedToStandardError) {
  EnvGuard env("TARNWICK_STAGE_DIAGNOSTICS", "");
  std::string err = testing::capture_stderr([] {
    // begin writes the start line at once, since the captured output opens with it.
    StageTimer timer = StageTimer::begin("regex");
    // The variable is looked up at every line.
    ::unsetenv("TARNWICK_STAGE_DIAGNOSTICS");
    // The variable is unset at this point, so this line is not written and the output holds only
    // the two regex lines.
    emit_progress("hidden", StageEvent::start);
    ::setenv("TARNWICK_STAGE_DIAGNOSTICS", "", 1);
    // finish runs after the variable is set again, so the end line appears.
    timer.finish();
  });
  ASSERT_TRUE(
      err.starts_with("TARNWICK_PROGRESS stage=regex event=start\n"
                      "TARNWICK_PROGRESS stage=regex event=end elapsed_ms="))
      << err;
  // The elapsed value is whatever follows the last "=", and it must be a non-empty run of ASCII
  // digits closed by a line feed.
  std::string ms = err.substr(err.rfind('=') + 1);
  ASSERT_TRUE(ms.ends_with("\n"));
  ms.pop_back();
  EXPECT_FALSE(ms.empty());
  EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << ms;
}

}  // namespace
}  // namespace tarnwick
