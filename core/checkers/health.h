#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The checker health file (`cache/checker-health.json`): per checker, how many commit runs in a
// row it could not do its work. A checker that fails keeps failing open, so from the second such
// run on every commit says so out loud.
namespace tarnwick {

struct HealthObservation {
  std::string name;
  std::optional<double> duration_seconds;  // absent when it did not run
  bool infra_failed = false;
  std::optional<std::string> last_error;
};

struct CheckerHealthEntry {
  uint32_t consecutive_failures = 0;
  std::optional<std::string> last_ok;
  std::optional<std::string> last_failure;
  std::optional<std::string> last_error;
  std::optional<double> last_duration_seconds;
  bool operator==(const CheckerHealthEntry&) const = default;
};

using HealthEntries = std::map<std::string, CheckerHealthEntry>;

// The entries of a health file's text; nothing when it is not a health file.
std::optional<HealthEntries> parse_health_file(std::string_view text);

// The file's text: pretty-printed JSON, version 1, ending with a line feed.
std::string health_file_text(const HealthEntries& entries);

// Folds one run's observations into the entries at `timestamp` and returns the CHECKER OFF
// warnings, in observation order, for checkers failing two or more runs in a row.
std::vector<std::string> apply_observations(HealthEntries& entries,
                                            const std::vector<HealthObservation>& observations,
                                            const std::string& timestamp);

// The whole update of a staged run: reads the file in the cache directory of `config_dir` (a
// missing or malformed one counts as empty), applies the observations, writes it back whole and
// returns the warnings. Problems with the file itself are silent.
std::vector<std::string> update_health_file(const std::string& config_dir,
                                            const std::string& project_root,
                                            const std::vector<HealthObservation>& observations);

}  // namespace tarnwick
