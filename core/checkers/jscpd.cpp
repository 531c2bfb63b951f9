/*
 * Reads jscpd's JSON report of duplicated code and turns each clone pair into a "jscpd-clone"
 * violation. run_jscpd finds the project-local jscpd and runs it with the arguments from
 * jscpd_arguments, writing into a fresh temporary directory. It then reads jscpd-report.json from
 * that directory, converts it to plain records with parse_jscpd_report, and hands them to
 * jscpd_violations, which filters them by scope. The TempDir stays alive until run_jscpd returns,
 * so the report is still there while it is read. detect_jscpd checks only that the binary exists.
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Extract a shared util / import the existing implementation.";
// Used when the checker table has no whole-number "minTokens".
constexpr uint64_t kDefaultMinTokens = 50;

// One side of a clone: `start` or else `startLoc.line` (likewise for the end), 1 when neither.
uint32_t side_position(const Json& side, const char* key, const char* loc_key) {
  // position_field rejects negative, fractional and over-UINT32_MAX values, so such a `start`
  // falls through to `startLoc`; {"start": -3, "startLoc": {"line": 12}} yields 12.
  if (std::optional<uint32_t> n = position_field(side, key)) return *n;
  auto loc = side.find(loc_key);
  if (loc != side.end() && loc->is_object()) {
    if (std::optional<uint32_t> n = position_field(*loc, "line")) return *n;
  }
  return 1;
}

// One end of a clone pair, also reused by jscpd_violations after its path is normalised.
struct Side {
  std::string name;
  uint32_t start = 1;
  uint32_t end = 1;
};

Side read_side(const Json& clone, const char* key) {
  auto it = clone.find(key);
  if (it == clone.end() || !it->is_object()) return {};
  const std::string* name = string_field(*it, "name");
  return Side{name ? *name : "", side_position(*it, "start", "startLoc"),
              side_position(*it, "end", "endLoc")};
}

}  // namespace

// Only unparsable JSON is an error; a non-object document or one without a "duplicates" array
// yields no records, and non-object clones are skipped.
std::expected<std::vector<JscpdRecord>, std::string> parse_jscpd_report(std::string_view report) {
  auto doc = platform::json::parse(report);
  if (!doc) return std::unexpected(fmt::format("jscpd JSON parse error: {}", doc.error()));
  std::vector<JscpdRecord> records;
  if (!doc->is_object()) return records;
  auto duplicates = doc->find("duplicates");
  if (duplicates == doc->end() || !duplicates->is_array()) return records;
  for (const Json& clone : *duplicates) {
    if (!clone.is_object()) continue;
    Side first = read_side(clone, "firstFile");
    Side second = read_side(clone, "secondFile");
    // A missing or invalid "lines" count becomes 0.
    records.push_back(JscpdRecord{std::move(first.name), std::move(second.name), first.start,
                                  first.end, second.start, second.end,
                                  position_field(clone, "lines").value_or(0)});
  }
  return records;
}

std::vector<Violation> jscpd_violations(const std::string& project_root,
                                        const std::vector<JscpdRecord>& records,
                                        const CheckScope& scope) {
  // The "full" scope keeps every record; any other scope keeps a record only when one side's
  // normalised path exactly equals an entry of scope.files.
  const bool whole_project = scope.name == "full";
  auto in_scope = [&](const std::string& file) {
    return std::ranges::find(scope.files, file) != scope.files.end();
  };
  std::vector<Violation> violations;
  for (const JscpdRecord& r : records) {
    // Paths are normalised before the scope check, since jscpd_arguments asks for absolute paths
    // and scope entries are compared as plain strings.
    Side first{normalize_tool_path(project_root, r.first_file), r.first_start, r.first_end};
    Side second{normalize_tool_path(project_root, r.second_file), r.second_start, r.second_end};
    const Side* chosen = nullptr;
    const Side* other = nullptr;
    // The first file wins when both sides are in scope; e.g. first "src/a.ts", second "src/b.ts",
    // scope.files {"src/b.ts"} reports on src/b.ts at second_start.
    if (whole_project || in_scope(first.name)) {
      chosen = &first;
      other = &second;
    } else if (in_scope(second.name)) {
      chosen = &second;
      other = &first;
    } else {
      continue;
    }
    Violation v;
    v.id = "jscpd-clone";
    v.severity = "high";
    v.category = "duplication";
    v.file = chosen->name;
    v.line = chosen->start;
    // Read from disk at the chosen side's start line; empty when the file or line is missing.
    v.full_line = source_line(project_root, v.file, v.line);
    // E.g. "duplicates src/a.ts:10-40 (31 lines)", cut to kTextExcerpt code points.
    v.text = excerpt(fmt::format("duplicates {}:{}-{} ({} lines)", other->name, other->start,
                                 other->end, r.lines),
                     kTextExcerpt);
    v.resolution = kResolution;
    v.engine = "checker:jscpd";
    violations.push_back(std::move(v));
  }
  return violations;
}

// The configured root texts come first, then fixed options; without "minTokens" the options begin
// "--min-tokens 50". The output directory must match the one run_jscpd reads the report from.
std::vector<std::string> jscpd_arguments(const LoadedConfig& config, const CheckerTable& table,
                                         const std::string& report_dir) {
  std::vector<std::string> args = config.root_texts;
  const uint64_t min_tokens = table.whole_number("minTokens").value_or(kDefaultMinTokens);
  args.insert(args.end(), {"--min-tokens", std::to_string(min_tokens), "--reporters", "json",
                           "--output", report_dir, "--absolute", "--silent"});
  return args;
}

Availability detect_jscpd(const LoadedConfig& config, const CheckerTable&) {
  // Only the existence of node_modules/.bin/jscpd is checked; nothing is executed.
  if (!local_program(config.project_root, "jscpd")) return {false, "no local jscpd binary"};
  return {true, {}};
}

CheckerOutput run_jscpd(const LoadedConfig& config, const CheckerTable& table,
                        const CheckScope& scope) {
  std::optional<std::string> program = local_program(config.project_root, "jscpd");
  // A missing binary yields neither violations nor errors.
  if (!program) return {};
  auto report_dir = TempDir::create("tarnwick-jscpd-");
  if (!report_dir) return CheckerOutput{{}, {"jscpd temp dir failed: " + report_dir.error()}};

  std::vector<std::string> argv = {*program};
  for (std::string& arg : jscpd_arguments(config, table, report_dir->path())) {
    argv.push_back(std::move(arg));
  }
  ToolRun run = run_tool(config.project_root, argv, table_time_limit(table));
  // A nonzero exit status is not a failure here; whether a report file exists decides.
  if (!run.started || run.timed_out)
    return CheckerOutput{{}, {"jscpd failed: " + run_failure(run)}};

  const std::string report_path = platform::join_path(report_dir->path(), "jscpd-report.json");
  // A missing report and an unreadable one are reported with different messages.
  if (!platform::exists(report_path)) return CheckerOutput{{}, {"jscpd produced no report"}};
  auto report = platform::read_file(report_path);
  if (!report) return CheckerOutput{{}, {"jscpd read error: " + report.error()}};
  auto records = parse_jscpd_report(*report);
  if (!records) return CheckerOutput{{}, {records.error()}};
  return CheckerOutput{jscpd_violations(config.project_root, *records, scope), {}};
}

}  // namespace tarnwick
