/*
 * Keeps the checker health file, which counts for each checker how many runs in a row it failed
 * for infrastructure reasons. update_health_file reads the existing file, folds in the run's
 * observations through apply_observations and writes the whole file back atomically.
 * parse_health_file and health_file_text are the read and write halves of that round trip. One
 * timestamp, taken from the date command, is shared by all observations of an update.
 */
#include "core/checkers/health.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "core/checkers/shared.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace json = platform::json;

namespace {

constexpr std::string_view kEpoch = "1970-01-01T00:00:00.000Z";

json::Result read_entry(const json::Value& value, CheckerHealthEntry& entry) {
  // Only consecutiveFailures must be present; the other fields may be missing and stay empty.
  return value.read_object(
      "struct CheckerHealthEntry",
      {json::required("consecutiveFailures", entry.consecutive_failures),
       json::optional("lastOk", entry.last_ok), json::optional("lastFailure", entry.last_failure),
       json::optional("lastError", entry.last_error),
       json::optional("lastDurationSeconds", entry.last_duration_seconds)});
}

// The current time as `date` prints it, the epoch when it cannot be had.
std::string current_timestamp(const std::string& project_root) {
  ToolRun run = run_tool(project_root, {"date", "-u", "+%Y-%m-%dT%H:%M:%S.000Z"});
  // A nonzero exit, or output containing that byte sequence, falls back to the epoch; otherwise
  // the trimmed output is used.
  if (!run.exited_with(0) || run.out.find("\xEF\xBF\xBD") != std::string::npos) {
    return std::string(kEpoch);
  }
  return std::string(platform::trim_unicode(run.out));
}

}  // namespace

std::optional<HealthEntries> parse_health_file(std::string_view text) {
  HealthEntries entries;
  auto ok = json::read_document(text, [&](const json::Value& root) {
    uint64_t version = 0;
    // version must be present but is not compared, so any whole number is accepted. One malformed
    // entry fails the whole parse, and the caller then starts from empty entries.
    return root.read_object(
        "struct HealthFile",
        {json::required("version", version), json::required("checkers", [&](const json::Value& v) {
           return v.for_each_entry([&](const std::string& name, const json::Value& item) {
             CheckerHealthEntry entry;
             if (auto r = read_entry(item, entry); !r) return r;
             entries[name] = std::move(entry);
             return json::Result{};
           });
         })});
  });
  if (!ok) return std::nullopt;
  return entries;
}

std::string health_file_text(const HealthEntries& entries) {
  nlohmann::ordered_json checkers = nlohmann::ordered_json::object();
  for (const auto& [name, entry] : entries) {
    nlohmann::ordered_json item;
    item["consecutiveFailures"] = entry.consecutive_failures;
    if (entry.last_ok) item["lastOk"] = *entry.last_ok;
    if (entry.last_failure) item["lastFailure"] = *entry.last_failure;
    if (entry.last_error) item["lastError"] = *entry.last_error;
    if (entry.last_duration_seconds) {
      double d = *entry.last_duration_seconds;
      // JSON has no NaN or infinity, so a non-finite duration is written as null.
      item["lastDurationSeconds"] = std::isfinite(d) ? nlohmann::ordered_json(d) : nullptr;
    }
    checkers[name] = std::move(item);
  }
  // The entries come from a std::map, so checkers are written in name order, not observation
  // order.
  nlohmann::ordered_json doc = {{"version", 1}, {"checkers", std::move(checkers)}};
  return doc.dump(2) + "\n";
}

std::vector<std::string> apply_observations(HealthEntries& entries,
                                            const std::vector<HealthObservation>& observations,
                                            const std::string& timestamp) {
  std::vector<std::string> warnings;
  for (const HealthObservation& seen : observations) {
    CheckerHealthEntry& entry = entries[seen.name];
    if (seen.infra_failed) {
      // The count stops at the uint32_t maximum instead of wrapping to zero, which would silently
      // clear the warning.
      if (entry.consecutive_failures < std::numeric_limits<uint32_t>::max()) {
        ++entry.consecutive_failures;
      }
      entry.last_failure = timestamp;
      entry.last_error = seen.last_error;
    } else {
      // A successful run resets the streak but leaves lastFailure and lastError as they were.
      entry.consecutive_failures = 0;
      entry.last_ok = timestamp;
    }
    // An observation without a duration keeps the previous duration.
    if (seen.duration_seconds) entry.last_duration_seconds = seen.duration_seconds;
    // For example, a checker with one earlier failure that fails again reaches 2 and warns; a
    // first failure is only counted.
    if (entry.consecutive_failures >= 2) {
      warnings.push_back(fmt::format(
          "CHECKER OFF: {} infra-failed {} consecutive commit runs — its checks are NOT gating "
          "(fail-open). Last error: {}",
          seen.name, entry.consecutive_failures, entry.last_error.value_or("unknown")));
    }
  }
  return warnings;
}

std::vector<std::string> update_health_file(const std::string& config_dir,
                                            const std::string& project_root,
                                            const std::vector<HealthObservation>& observations) {
  auto dir = cache_dir(config_dir);
  // With no cache directory, nothing is read or written and no warnings are returned, even for
  // repeated failures.
  if (!dir) return {};
  const std::string path = platform::join_path(*dir, "checker-health.json");
  const std::string timestamp = current_timestamp(project_root);
  HealthEntries entries;
  if (auto text = platform::read_file(path)) {
    if (auto read = parse_health_file(*text)) entries = std::move(*read);
  }
  std::vector<std::string> warnings = apply_observations(entries, observations, timestamp);
  (void)platform::write_file_atomic(path, health_file_text(entries));
  return warnings;
}

}  // namespace tarnwick
