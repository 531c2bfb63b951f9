/*
 * Runs the typos spell checker over the project's source roots and documentation and turns its
 * JSON-lines output into violations. typos_targets gathers the configured roots plus whichever
 * documentation names exist. typos_paths passes those targets whole for a "full" run; otherwise it
 * passes only the scoped files that lie under them. The program runs once over all paths, and
 * parse_typos_output reads one JSON value per line, keeping only records whose type is "typo".
 */
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/checkers/checker.h"
#include "core/checkers/parsers.h"
#include "core/checkers/report_fields.h"
#include "core/platform/files.h"
#include "core/platform/json_reader.h"
#include "core/platform/paths.h"
#include "core/platform/text.h"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kResolution =
    "Fix the typo or add a project-specific typos allowlist entry.";

// Prose that is checked besides the source roots, when the project has it.
constexpr std::string_view kDocumentation[] = {
    "docs",
    "rules",
    "skills",
    "README.md",
    "CONTRIBUTING.md",
    "CHANGELOG.md",
    "SECURITY.md",
    "CODE_OF_CONDUCT.md",
};

// Returns null when the key is missing, isn't a string or is empty, so callers handle all three
// alike.
const std::string* nonempty_string(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    return nullptr;
  }
  return it->get_ptr<const std::string*>();
}

std::optional<TyposRecord> read_typo(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto type = value.find("type");
  // Values of any other type are skipped, not treated as errors.
  if (type == value.end() || !type->is_string() || type->get_ref<const std::string&>() != "typo") {
    return std::nullopt;
  }
  const std::string* path = nonempty_string(value, "path");
  const std::string* typo = nonempty_string(value, "typo");
  if (path == nullptr || typo == nullptr) return std::nullopt;
  // The line defaults to 1 when position_field gives nothing; non-string corrections are dropped.
  TyposRecord record{*path, 1, *typo, {}};
  record.line = position_field(value, "line_num").value_or(1);
  if (auto corrections = value.find("corrections");
      corrections != value.end() && corrections->is_array()) {
    for (const Json& c : *corrections) {
      if (c.is_string()) record.corrections.push_back(c.get<std::string>());
    }
  }
  return record;
}

// Matches the target itself, or paths below it on a "/" boundary: "docs/a.md" is under "docs", but
// "docsx/a.md" is not.
bool under_target(std::string_view path, const std::vector<std::string>& targets) {
  return std::ranges::any_of(targets, [&](const std::string& target) {
    return path == target ||
           (path.starts_with(target) && path.size() > target.size() && path[target.size()] == '/');
  });
}

}  // namespace

std::vector<std::string> typos_targets(const LoadedConfig& config) {
  // Configured roots come first and repeats are dropped, so a root also named "docs" appears once.
  std::vector<std::string> wanted = config.root_texts;
  wanted.insert(wanted.end(), std::begin(kDocumentation), std::end(kDocumentation));
  std::vector<std::string> targets;
  for (std::string& target : wanted) {
    if (std::ranges::find(targets, target) != targets.end()) continue;
    // Names that don't exist are left out, so typos is never handed a missing path.
    if (platform::exists(platform::join_path(config.project_root, target))) {
      targets.push_back(std::move(target));
    }
  }
  return targets;
}

std::vector<std::string> typos_paths(const LoadedConfig& config, const CheckScope& scope) {
  std::vector<std::string> targets = typos_targets(config);
  // With no existing target there is nothing to check, even when the scope has files.
  if (targets.empty() || scope.name == "full") return targets;
  std::vector<std::string> paths;
  for (const std::string& candidate : scoped_files(config.project_root, scope)) {
    std::string rel = normalize_tool_path(config.project_root, candidate);
    // Scoped files outside every target, and those that aren't regular files on disk, are dropped.
    if (under_target(rel, targets) &&
        platform::is_regular_file(platform::join_path(config.project_root, rel))) {
      paths.push_back(std::move(rel));
    }
  }
  return paths;
}

std::expected<std::vector<TyposRecord>, std::string> parse_typos_output(std::string_view out) {
  std::vector<TyposRecord> records;
  // `number` counts every line, blank ones included, so a parse error names the line's position in
  // the output.
  size_t number = 0;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = platform::trim_unicode(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    ++number;
    if (line.empty()) continue;
    auto value = platform::json::parse(line);
    if (!value) {
      // One unreadable line fails the whole parse, discarding the records already read.
      return std::unexpected(
          fmt::format("typos JSON parse error: line {}: {}", number, value.error()));
    }
    if (std::optional<TyposRecord> record = read_typo(*value)) {
      records.push_back(std::move(*record));
    }
  }
  return records;
}

Violation typos_violation(const std::string& project_root, const TyposRecord& record) {
  Violation v;
  v.id = "typos-typo";
  v.severity = "high";
  v.category = "spelling";
  v.file = normalize_tool_path(project_root, record.file);
  v.line = record.line;
  v.full_line = source_line(project_root, v.file, v.line);
  // For example, typo "teh" with corrections "the" and "tea" gives "`teh` should be `the`, `tea`".
  std::string message =
      record.corrections.empty()
          ? fmt::format("possible typo: `{}`", record.typo)
          : fmt::format("`{}` should be `{}`", record.typo, fmt::join(record.corrections, "`, `"));
  v.text = excerpt(message, kTextExcerpt);
  v.resolution = kResolution;
  v.engine = "checker:typos";
  return v;
}

Availability detect_typos(const LoadedConfig& config, const CheckerTable& table) {
  return program_availability(config.project_root, table, "typos", "--version");
}

CheckerOutput run_typos(const LoadedConfig& config, const CheckerTable& table,
                        const CheckScope& scope) {
  std::optional<std::string> program =
      find_program(config.project_root, table, "typos", "--version");
  // Unlike detection, a program that can't be found at run time is reported as an error.
  if (!program) return CheckerOutput{{}, {"no typos binary"}};
  std::vector<std::string> paths = typos_paths(config, scope);
  // With nothing to check, typos is never started.
  if (paths.empty()) return {};

  std::vector<std::string> argv = {*program, "--format", "json"};
  argv.insert(argv.end(), paths.begin(), paths.end());
  ToolRun run = run_tool(config.project_root, argv, table_time_limit(table));
  if (!run.started || run.timed_out)
    return CheckerOutput{{}, {"typos failed: " + run_failure(run)}};
  // 0: nothing found; 2: typos found; anything else: typos itself went wrong.
  if (!run.exited || (run.exit_code != 0 && run.exit_code != 2)) {
    // The error quotes trimmed standard error, or standard output when standard error is empty,
    // cut at 180 characters.
    return CheckerOutput{{}, {"typos failed: " + output_excerpt(run)}};
  }
  auto records = parse_typos_output(run.out);
  if (!records) return CheckerOutput{{}, {records.error()}};
  CheckerOutput output;
  for (const TyposRecord& record : *records) {
    output.violations.push_back(typos_violation(config.project_root, record));
  }
  return output;
}

}  // namespace tarnwick
