/*
 * Runs the project's own type-coverage program with --detail and reports each expression it lists
 * as implicitly typed as a violation. Detection requires a tsconfig.json in the root and
 * node_modules/.bin/type-coverage. The run ignores the scope and checks the whole project in one
 * process. parse_type_coverage_output reads one finding per line and strips the project-root
 * prefix from paths.
 */
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>

#include "core/checkers/checker.h"
#include "core/checkers/js_parsers.h"
#include "core/platform/files.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

constexpr std::string_view kResolution = "Type this expression precisely.";

uint32_t line_or_one(std::string_view digits) {
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc{} && end == digits.data() + digits.size() ? n : 1;
}

}  // namespace

std::vector<TypeCoverageRecord> parse_type_coverage_output(std::string_view out,
                                                           std::string_view project_root) {
  static const RE2 kUncovered(R"((.+?\.(?:ts|tsx|mts|cts)):(\d+):(\d+):? (.*))");
  const std::string root_prefix = std::string(project_root) + "/";
  std::vector<TypeCoverageRecord> records;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = platform::trim_unicode(line);
    std::string file, line_no, column, name;
    // Summary lines and anything else that doesn't match are skipped, not treated as errors.
    if (!RE2::FullMatch(line, kUncovered, &file, &line_no, &column, &name)) continue;
    std::replace(file.begin(), file.end(), '\\', '/');
    // Only the exact root followed by "/" is stripped, so with root "/repo" the path
    // "/repo/src/a.ts" becomes "src/a.ts"; paths outside the root are kept as printed.
    if (file.starts_with(root_prefix)) file.erase(0, root_prefix.size());
    records.push_back(TypeCoverageRecord{std::move(file), line_or_one(line_no), std::move(name)});
  }
  return records;
}

Violation type_coverage_violation(const std::string& project_root,
                                  const TypeCoverageRecord& record) {
  Violation v;
  v.id = "type-coverage-uncovered";
  v.severity = "high";
  v.category = "types";
  v.file = record.file;
  v.line = record.line;
  v.full_line = source_line(project_root, v.file, v.line);
  v.text = excerpt(fmt::format("implicitly any: {}", record.name), kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:type-coverage";
  return v;
}

Availability detect_type_coverage(const LoadedConfig& config, const CheckerTable&) {
  if (!platform::exists(platform::join_path(config.project_root, "tsconfig.json"))) {
    return {false, "no tsconfig.json"};
  }
  if (!local_program(config.project_root, "type-coverage")) {
    return {false, "no local type-coverage binary"};
  }
  return {true, {}};
}

CheckerOutput run_type_coverage(const LoadedConfig& config, const CheckerTable& table,
                                const CheckScope&) {
  std::optional<std::string> program = local_program(config.project_root, "type-coverage");
  // A program that has disappeared since detection gives empty output with no error.
  if (!program) return {};
  ToolRun run = run_tool(config.project_root, {*program, "--detail"}, table_time_limit(table));
  if (!run.started || run.timed_out) {
    return CheckerOutput{{}, {"type-coverage failed: " + run_failure(run)}};
  }
  CheckerOutput output;
  for (const TypeCoverageRecord& record :
       parse_type_coverage_output(run.out, config.project_root)) {
    output.violations.push_back(type_coverage_violation(config.project_root, record));
  }
  // It fails below a configured coverage only with findings to show; failing without any means
  // it could not read the project ("paramter 'project' should be a file or directory.").
  if (output.violations.empty() && !run.exited_with(0)) {
    std::string said = output_excerpt(run);
    // The tool's own words are used only after a normal exit; a run ended by a signal, or one with
    // no output, gets run_failure's text.
    output.errors.push_back("type-coverage failed: " +
                            (said.empty() || !run.exited ? run_failure(run) : said));
  }
  return output;
}

}  // namespace tarnwick
