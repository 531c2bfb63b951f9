/*
 * Records blocked commits in two JSON-lines logs and works out which model and session caused
 * them. record_blocked_staged_run acts only on exit status 1, gathers the environment through
 * current_record_inputs and calls record_incidents. record_incidents wraps record so that any
 * exception becomes error text. record takes the model from TARNWICK_MODEL, or else from a fresh
 * session file named by a hash of the project root, and builds one shared RowContext. It then
 * appends each violation's row to the user log and then the project log.
 */
#include "core/stats/record.h"

#include <fmt/format.h>

#include <array>

#include <nlohmann/json.hpp>

#include "core/platform/clock.h"
#include "core/platform/files.h"
#include "core/platform/hash.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"
#include "core/stats/json_fields.h"
#include "core/stats/rows.h"

namespace tarnwick {

namespace {

using nlohmann::json;

// parse_number lets years up to 2147483647 through, and those would overflow the millisecond
// count. At this cap, about 3.65e9 days times 86400000 is near 3.2e17, still inside int64.
constexpr int64_t kLatestYear = 9999999;

// A non-empty run of decimal digits no larger than a 32-bit signed value.
std::optional<int64_t> parse_number(std::string_view digits) {
  // More than ten digits cannot fit in 32 bits, and the cap also keeps value * 10 from
  // overflowing. Leading zeros count, so "0002147483647" is rejected even though its value fits.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 2147483647) return std::nullopt;
  return value;
}

// Exactly three numbers separated by `sep`.
std::optional<std::array<int64_t, 3>> parse_triple(std::string_view text, char sep) {
  std::array<int64_t, 3> out{};
  for (size_t i = 0; i < 3; ++i) {
    // The first two parts end at the next separator and the last takes the rest. So "12:30:05:99"
    // fails, because "05:99" is not a number.
    size_t cut = i < 2 ? text.find(sep) : text.size();
    if (cut == std::string_view::npos) return std::nullopt;
    auto n = parse_number(text.substr(0, cut));
    if (!n) return std::nullopt;
    out[i] = *n;
    text.remove_prefix(i < 2 ? cut + 1 : cut);
  }
  return out;
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Moves the year start to March so the leap day falls last. For the epoch day: y=1969, era=4,
  // yoe=369, doy=306, doe=135080, and 584388+135080-719468=0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

size_t code_point_count(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// TARNWICK_MODEL counts when it is set to a non-empty, valid text.
bool names_model(const std::optional<std::string>& model_env) {
  return model_env && !model_env->empty() && platform::is_valid_utf8(*model_env);
}

bool is_fresh(const SessionFile& session, int64_t now_ms) {
  // A session with no startedAt, or with one that does not parse, counts as fresh. Only a parsed
  // time more than eight hours before now makes it stale.
  if (!session.started_at) return true;
  auto started = parse_started_at(*session.started_at);
  return !started || now_ms - *started <= kSessionStaleMs;
}

std::expected<void, std::string> record(const std::vector<Violation>& violations,
                                        const LoadedConfig& config, const std::string& home,
                                        const RecordInputs& inputs) {
  const std::string user_log = user_stats_log(home);
  const std::string project_log = project_stats_log(config.config_dir);
  // With no violations, no session file is read and no log is touched.
  if (violations.empty()) return {};

  std::optional<std::string> session_text;
  // The session file is read only when the variable does not already name the model. An unreadable
  // file counts as having no session.
  if (!names_model(inputs.model_env)) {
    auto text = platform::read_file(session_file_path(home, config.project_root));
    if (text) session_text = std::move(*text);
  }
  const int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(inputs.now.time_since_epoch()).count();
  Attribution who = attribute(inputs.model_env, session_text, now_ms);

  // One timestamp, model, project and session serve every row, so all rows of one run share the
  // same "ts".
  RowContext context{
      .ts = platform::timestamp_text(inputs.now),
      .model = std::move(who.model),
      .project = project_name(platform::lossy_utf8(config.project_root)),
      .project_path = config.project_root,
      .session_id = std::move(who.session_id),
  };
  for (const Violation& v : violations) {
    const std::string line = row_line(v, context);
    // A log that cannot be written to ends the recording; the gate's answer matters more.
    if (!platform::append_line(user_log, line)) return {};
    // The user log is written before the project log. If the project append fails, that row exists
    // only in the user log and later rows are not written.
    if (!platform::append_line(project_log, line)) return {};
  }
  return {};
}

}  // namespace

std::string user_stats_log(std::string_view home) {
  return platform::join_path(home, ".tarnwick/stats.jsonl");
}

std::string project_stats_log(std::string_view config_dir) {
  return platform::join_path(config_dir, "stats.jsonl");
}

std::string session_key(const std::string& project_root) {
  // If canonicalisation fails, the root is hashed as given. The same project reached through
  // another unresolved path then gets a different key.
  std::string resolved = platform::canonical_path(project_root).value_or(project_root);
  return platform::sha256_hex(platform::lossy_utf8(resolved)).substr(0, 16);
}

std::string session_file_path(std::string_view home, const std::string& project_root) {
  return platform::join_path(home, ".tarnwick/sessions/" + session_key(project_root) + ".json");
}

std::optional<SessionFile> parse_session_file(std::string_view text) {
  // Parses without exceptions; malformed JSON yields a discarded value, which is rejected with
  // non-objects.
  json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  SessionFile session;
  if (!take_text(parsed, "model", session.model) ||
      !take_text(parsed, "sessionId", session.session_id) ||
      !take_text(parsed, "startedAt", session.started_at)) {
    return std::nullopt;
  }
  return session;
}

std::optional<int64_t> parse_started_at(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return std::nullopt;
  text = platform::trim_unicode(text);
  // 19 code points is the length of the "YYYY-MM-DDTHH:MM:SS" form; anything shorter cannot hold a
  // date and time.
  if (code_point_count(text) < 19) return std::nullopt;
  // Cuts at the first '+', or else at 'Z', then drops fractional seconds. A '-' offset is not cut:
  // it stays on the seconds part and parse_triple rejects the text.
  size_t offset = text.find('+');
  if (offset == std::string_view::npos) offset = text.find('Z');
  text = text.substr(0, offset);
  text = text.substr(0, text.find('.'));
  size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  auto date = parse_triple(text.substr(0, t), '-');
  auto time = parse_triple(text.substr(t + 1), ':');
  if (!date || !time) return std::nullopt;
  const auto [year, month, day] = *date;
  const auto [hour, minute, second] = *time;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // Far-future years would overflow the millisecond count; such a session is fresh either way.
  if (year > kLatestYear) return std::nullopt;
  // For example, 10:00:00 on the epoch day gives 36000 seconds, returned as 36000000 ms.
  const int64_t seconds =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return seconds * 1000;
}

Attribution attribute(const std::optional<std::string>& model_env,
                      const std::optional<std::string>& session_text, int64_t now_ms) {
  if (names_model(model_env)) {
    // A usable variable wins outright, and there is then no session id.
    return Attribution{.model = *model_env, .session_id = std::nullopt};
  }
  if (!session_text) return {};
  auto session = parse_session_file(*session_text);
  // An unparsable or stale session gives the default Attribution: model "unknown" and no session
  // id.
  if (!session || !is_fresh(*session, now_ms)) return {};
  Attribution who;
  // An empty model in the session keeps "unknown", but the session id is still taken.
  if (session->model && !session->model->empty()) who.model = *session->model;
  who.session_id = session->session_id;
  return who;
}

std::string project_name(std::string_view project_root) {
  // A trailing "/." names the same directory as the path before it.
  for (;;) {
    while (project_root.size() > 1 && project_root.back() == '/') project_root.remove_suffix(1);
    // Trailing slashes and "/." pairs are stripped in turns, so "/work/app/./" becomes
    // "/work/app". A lone "/" is never stripped further.
    if (project_root.size() > 2 && project_root.ends_with("/.")) {
      project_root.remove_suffix(2);
      continue;
    }
    break;
  }
  std::string_view name = platform::file_name(project_root);
  // An empty name, "." or ".." does not name a directory and becomes "unknown".
  if (name.empty() || name == "." || name == "..") return "unknown";
  return std::string(name);
}

RecordInputs current_record_inputs() {
  return RecordInputs{.model_env = platform::get_env("TARNWICK_MODEL"),
                      .now = std::chrono::system_clock::now()};
}

std::expected<void, std::string> record_incidents(const std::vector<Violation>& violations,
                                                  const LoadedConfig& config,
                                                  const std::string& home,
                                                  const RecordInputs& inputs) {
  // The recorder is a boundary: whatever goes wrong inside becomes a text for one warning line.
  try {
    return record(violations, config, home, inputs);
  } catch (const std::exception& e) {
    std::string what = e.what();
    // An exception with an empty message still gives non-empty text for the warning.
    return std::unexpected(what.empty() ? std::string("unknown error") : what);
  } catch (...) {
    return std::unexpected(std::string("unknown error"));
  }
}

void record_blocked_staged_run(int exit_status, const std::vector<Violation>& reported,
                               const LoadedConfig& config, const std::string& home,
                               const platform::Writer& err) {
  // Only status 1 records; a pass or any other status records nothing.
  if (exit_status != 1) return;
  auto recorded = record_incidents(reported, config, home, current_record_inputs());
  if (!recorded) {
    // The fault is only reported. The function returns nothing, so the exit status stays with the
    // caller.
    err.write_line(fmt::format("⚠ TARNWICK: stats record failed ({}) — ignored", recorded.error()));
  }
}

}  // namespace tarnwick
