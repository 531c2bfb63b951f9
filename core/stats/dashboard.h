#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/stats/rows.h"

// The `stats` dashboard: incidents grouped by one row field, as a text table or as JSON.
namespace tarnwick {

// The dimensions a dashboard can group by, in the order they are listed to users.
inline constexpr std::array<std::string_view, 6> kDimensions = {"rule",     "model",  "project",
                                                                "severity", "engine", "category"};
bool is_dimension(std::string_view name);
// "rule|model|project|severity|engine|category".
std::string dimension_list();

struct Group {
  std::string key;
  std::optional<std::string> last_seen = std::nullopt;
  std::optional<std::string> first_seen = std::nullopt;
  uint32_t count = 0;

  bool operator==(const Group&) const = default;
};

struct Section {
  std::string by;
  uint32_t total = 0;
  std::optional<std::string> last_seen = std::nullopt;
  std::optional<std::string> first_seen = std::nullopt;
  std::vector<Group> groups;  // count descending, then key in byte order
};

// The sections for rule, model and project over the same rows.
struct Dashboard {
  uint32_t total = 0;
  std::optional<std::string> last_seen = std::nullopt;
  std::optional<std::string> first_seen = std::nullopt;
  std::vector<Section> sections;
};

// Groups the rows whose "ts" is not before `since` (every row without a bound) by one dimension.
// "unknown dimension: {}" for a name that is not one.
std::expected<Section, std::string> group_by(const std::vector<Row>& rows,
                                             std::string_view dimension,
                                             const std::optional<std::string>& since);
Dashboard default_dashboard(const std::vector<Row>& rows, const std::optional<std::string>& since);

std::string section_text(const Section& section);
std::string dashboard_text(const Dashboard& dashboard);
std::string section_json(const Section& section);
std::string dashboard_json(const Dashboard& dashboard);

struct StatsOptions {
  std::optional<std::string> by = std::nullopt;
  std::optional<std::string> since = std::nullopt;
  bool json = false;
};

// The whole `stats` answer (without its final newline) for the rows of one log.
std::expected<std::string, std::string> stats_report(const std::vector<Row>& rows,
                                                     const StatsOptions& options);

}  // namespace tarnwick
