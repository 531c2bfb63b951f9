#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/loaded_config.h"
#include "core/platform/output.h"
#include "core/scan/violation.h"

// Incident recording: after the pre-commit gate blocks a commit, one row per blocking violation
// goes to the user's log and to the project's log. Recording is best-effort and never changes
// the gate's outcome.
namespace tarnwick {

// "<home>/.tarnwick/stats.jsonl".
std::string user_stats_log(std::string_view home);
// "<config dir>/stats.jsonl".
std::string project_stats_log(std::string_view config_dir);

// The session record an agent's start-up hook leaves behind; read, never written, by us.
struct SessionFile {
  std::optional<std::string> model = std::nullopt;
  std::optional<std::string> session_id = std::nullopt;
  std::optional<std::string> started_at = std::nullopt;
};

// The first 16 hex digits of the SHA-256 of the project root's canonical path (the root as given
// when it cannot be resolved).
std::string session_key(const std::string& project_root);
// "<home>/.tarnwick/sessions/<session key>.json".
std::string session_file_path(std::string_view home, const std::string& project_root);

// A JSON object with optional string fields "model", "sessionId" and "startedAt"; nothing when the
// text is not one (invalid JSON, not an object, a field of another type).
std::optional<SessionFile> parse_session_file(std::string_view text);

// Milliseconds since the epoch of a "startedAt" value read as UTC, any offset ignored; nothing
// when it is not a date and time.
std::optional<int64_t> parse_started_at(std::string_view text);

// Sessions older than this no longer say who is at work.
inline constexpr int64_t kSessionStaleMs = 8LL * 60 * 60 * 1000;

struct Attribution {
  std::string model = "unknown";
  std::optional<std::string> session_id = std::nullopt;

  bool operator==(const Attribution&) const = default;
};

// The model and session of a recording. `model_env` is TARNWICK_MODEL when set; `session_text`
// the session file's content when it could be read. The session text is only consulted when
// the variable is missing, empty or not valid UTF-8.
Attribution attribute(const std::optional<std::string>& model_env,
                      const std::optional<std::string>& session_text, int64_t now_ms);

// The last normal component of the project root; "unknown" for "/", "." or "..".
std::string project_name(std::string_view project_root);

// The outside world a recording looks at, so tests can fix it.
struct RecordInputs {
  std::optional<std::string> model_env = std::nullopt;
  std::chrono::system_clock::time_point now;
};
RecordInputs current_record_inputs();

// Appends one row per violation, in order, to the user log and then the project log. The first
// append that fails ends the recording silently. An error is returned only for an unexpected
// fault; its text is what the caller reports.
std::expected<void, std::string> record_incidents(const std::vector<Violation>& violations,
                                                  const LoadedConfig& config,
                                                  const std::string& home,
                                                  const RecordInputs& inputs);

// What the command line calls after a staged gate run: records when `exit_status` is 1 (blocked)
// and writes "⚠ TARNWICK: stats record failed (...) — ignored" to `err` on a fault. The gate's
// status is never changed.
void record_blocked_staged_run(int exit_status, const std::vector<Violation>& reported,
                               const LoadedConfig& config, const std::string& home,
                               const platform::Writer& err);

}  // namespace tarnwick
