#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan/violation.h"

// The incident logs ("stats.jsonl"): one compact JSON object per blocked violation, keys in
// byte order. Writing builds the line; reading takes back the fields the dashboards use.
namespace tarnwick {

// One incident as the readers see it. Every field is optional: a key that is missing or null
// in the line leaves it empty.
struct Row {
  std::optional<std::string> file = std::nullopt;
  std::optional<uint64_t> line = std::nullopt;
  std::optional<std::string> model = std::nullopt;
  std::optional<std::string> ts = std::nullopt;
  std::optional<std::string> category = std::nullopt;
  std::optional<std::string> severity = std::nullopt;
  std::optional<std::string> project = std::nullopt;
  std::optional<std::string> rule_id = std::nullopt;
  std::optional<std::string> engine = std::nullopt;

  bool operator==(const Row&) const = default;
};

// What every row of one recording shares.
struct RowContext {
  std::string ts;
  std::string model;
  std::string project;
  std::string project_path;
  std::optional<std::string> session_id = std::nullopt;
};

// The log line of one violation, "\n" included. Invalid UTF-8 in any text becomes U+FFFD.
std::string row_line(const Violation& v, const RowContext& context);

// The rows of a log's text in file order. Blank lines, lines that are not JSON objects and lines
// whose values have the wrong type are skipped.
std::vector<Row> parse_rows(std::string_view text);

// The rows of the log at `path`; a missing or unreadable log has none.
std::vector<Row> read_rows(const std::string& path);

}  // namespace tarnwick
